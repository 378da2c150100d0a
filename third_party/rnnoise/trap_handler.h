/* Declares the trap handler that wasm-rt-impl.c calls through WASM_RT_TRAP_HANDLER. */
#ifndef QUILLMOOR_RNNOISE_TRAP_HANDLER_H
#define QUILLMOOR_RNNOISE_TRAP_HANDLER_H

#include "wasm-rt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Aborts the process with a message naming the trap. */
WASM_RT_NO_RETURN void quillmoor_rnnoise_trap(wasm_rt_trap_t trap);

#ifdef __cplusplus
}
#endif

#endif
