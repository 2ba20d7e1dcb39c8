// The two pieces of machine code that cross the Windows x64 calling
// convention: a call of a C routine with its arguments laid out as 64-bit
// slots, and the common entry of every call-back stub.
//
// The first four slots travel in RCX, RDX, R8 and R9 and also in XMM0 to
// XMM3 (a routine reads whichever its parameter's type names, as a variadic
// one expects both), the rest on the stack above the 32 bytes of shadow
// space the callee may use.

    .text

// void vl_call_win64(void* entry, const uint64_t* slots, uint64_t count, uint64_t result[2])
// slots holds at least four entries; result[0] gets RAX, result[1] XMM0.
    .globl vl_call_win64
    .def vl_call_win64; .scl 2; .type 32; .endef
    .seh_proc vl_call_win64
vl_call_win64:
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rsi
    .seh_pushreg %rsi
    pushq %rbx
    .seh_pushreg %rbx
    movq %rsp, %rbp
    .seh_setframe %rbp, 0
    .seh_endprologue
    movq %rcx, %r10
    movq %rdx, %rsi
    movq %r9, %rbx
    // The argument area: the shadow space and the stack slots, at least 32
    // bytes, on a 16-byte boundary at the call.
    movq %r8, %rax
    cmpq $4, %rax
    jae 1f
    movq $4, %rax
1:  leaq (,%rax,8), %rax
    subq %rax, %rsp
    andq $-16, %rsp
    movq $4, %rcx
2:  cmpq %r8, %rcx
    jae 3f
    movq (%rsi,%rcx,8), %rax
    movq %rax, (%rsp,%rcx,8)
    incq %rcx
    jmp 2b
3:  movq (%rsi), %rcx
    movq 8(%rsi), %rdx
    movq 16(%rsi), %r8
    movq 24(%rsi), %r9
    movq %rcx, %xmm0
    movq %rdx, %xmm1
    movq %r8, %xmm2
    movq %r9, %xmm3
    call *%r10
    movq %rax, (%rbx)
    movq %xmm0, 8(%rbx)
    leaq (%rbp), %rsp
    popq %rbx
    popq %rsi
    popq %rbp
    ret
    .seh_endproc

// The common entry of the call-back stubs. A stub has stored its four
// register arguments in the shadow space its caller made, put its record
// in R10 and jumped here, so the arguments lie in order above the return
// address; vl_call_back_dispatch(record, arguments) gives the result.
    .globl vl_call_back_entry
    .def vl_call_back_entry; .scl 2; .type 32; .endef
    .seh_proc vl_call_back_entry
vl_call_back_entry:
    pushq %rbp
    .seh_pushreg %rbp
    movq %rsp, %rbp
    .seh_setframe %rbp, 0
    subq $32, %rsp
    .seh_stackalloc 32
    .seh_endprologue
    movq %r10, %rcx
    leaq 16(%rbp), %rdx
    call vl_call_back_dispatch
    leaq (%rbp), %rsp
    popq %rbp
    ret
    .seh_endproc
