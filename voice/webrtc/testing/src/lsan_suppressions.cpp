// GStreamer and GLib keep their type system, plugin registry, DTLS certificate and thread pools
// for the whole process and never free them; LeakSanitizer would report them at exit. Only the
// test binaries that run GStreamer link these suppressions.
extern "C" const char* __lsan_default_suppressions();  // NOLINT(bugprone-reserved-identifier)

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgstreamer-1.0.so\n"
         "leak:libgstwebrtc-1.0.so\n"
         "leak:libgstnice.so\n"
         "leak:libnice.so\n"
         "leak:libgstdtls.so\n"
         "leak:libcrypto.so\n";
}
