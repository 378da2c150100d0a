/*
 * Records nested teardowns as indented lines. begin pushes a component's name, record logs a step
 * at the current depth, end pops it, and lines renders each entry with two spaces per level, then
 * the name and the step. A name given through name() takes precedence over the demangled class
 * name.
 */
#include "ui/model/teardown_trace.h"

#include <boost/core/demangle.hpp>
#include <typeinfo>
#include <utility>

#include "ui/fatal.h"
#include "ui/model/component.h"

namespace qm::ui {
namespace {

std::string class_name(const Component& component) {
  std::string name = boost::core::demangle(typeid(component).name());
  // The template arguments are cut first, so a "::" inside them cannot be taken as the scope:
  // "a::b::Foo<x::Y>" becomes "Foo".
  if (const std::size_t template_at = name.find('<'); template_at != std::string::npos) {
    name.resize(template_at);
  }
  if (const std::size_t scope = name.rfind("::"); scope != std::string::npos) {
    name.erase(0, scope + 2);
  }
  return name;
}

// Indexed by the Step value cast to an integer, so the entries line up with Step's enumerators in
// order.
constexpr const char* kStepNames[] = {"unregister", "self", "parent", "shared"};

}  // namespace

void TeardownTrace::name(const Component& component, std::string name) {
  // Keyed by address, so a later name for the same object replaces the earlier one.
  names_[&component] = std::move(name);
}

void TeardownTrace::begin(const Component& component) {
  const auto named = names_.find(&component);
  open_.push_back(named != names_.end() ? named->second : class_name(component));
}

void TeardownTrace::record(Step step) {
  if (open_.empty()) {
    fatal("teardown trace: a step outside a teardown");
  }
  // The depth is the nesting level, 0 for the outermost open teardown.
  entries_.push_back(Entry{open_.back(), static_cast<int>(open_.size()) - 1, step});
}

void TeardownTrace::end() {
  if (open_.empty()) {
    fatal("teardown trace: a teardown ended twice");
  }
  open_.pop_back();
}

std::vector<std::string> TeardownTrace::lines() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) {
    out.push_back(std::string(static_cast<std::size_t>(e.depth) * 2, ' ') + e.name + " " +
                  kStepNames[static_cast<std::size_t>(e.step)]);
  }
  return out;
}

}  // namespace qm::ui
