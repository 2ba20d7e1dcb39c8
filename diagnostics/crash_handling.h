// Machine-level exceptions: a processor fault of the running program (an
// access violation from peek, poke, call, mem_copy, a C routine or a
// call-back, an illegal instruction) becomes a run-time error of the
// statement being executed, with the full report of diagnostics/report.h,
// instead of ending the process silently.
//
// The handlers run on an alternate signal stack, so a fault caused by the
// exhausted main stack is reported too. rt_install_interrupt_handlers
// installs them together with the interrupt key.
#pragma once

// Installs the handler of SIGSEGV, SIGBUS and SIGILL and its signal stack.
// Installing again only reinstalls the handler. The handler reports through
// the failure handler (objects/failure.h), vnw's giving the traceback report
// while the executor runs and the fatal report otherwise; both end the
// process with exit code 1 and it never returns to the fault.
void InstallMachineExceptionHandlers();

// Installs the interrupt-key and machine-exception handlers (run-time start-up).
void rt_install_interrupt_handlers();
