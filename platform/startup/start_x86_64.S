/*
 * Entry point of a shared object that can also be run as a program.
 *
 * Run directly, the kernel maps the object and its interpreter (the dynamic
 * loader named below); the loader maps the libraries, relocates everything,
 * runs the libraries' initialisers and jumps here, like it jumps to a
 * program's own start-up code. The stack then holds argc, argv, the
 * environment and the auxiliary vector, and %rdx the loader's finaliser.
 *
 * The object's own static constructors are not run by the loader in that
 * case (they are for a program); __libc_start_main runs them, sets up the C
 * library for a program, registers the finaliser and calls main, whose
 * result becomes the exit status. Loaded with dlopen instead, none of this
 * runs: the loader runs the constructors itself and main stays unused.
 */

	.section .interp, "a", @progbits
	.string FOLDTALLY_DYNAMIC_LOADER

	.text
	.globl foldtally_start
	.hidden foldtally_start
	.type foldtally_start, @function
foldtally_start:
	.cfi_startproc
	/* No caller: the unwinder and debuggers stop here. */
	.cfi_undefined rip
	xorl %ebp, %ebp

	/* __libc_start_main(main, argc, argv, init, fini, rtld_fini, stack_end) */
	movq %rdx, %r9
	popq %rsi
	movq %rsp, %rdx
	/* Calls need %rsp 16-byte aligned. Taking argc left it 8 off, and
	 * nothing promises what a loader leaves, so align it again; the two
	 * pushes keep the alignment and pass the stack's top as stack_end. */
	andq $-16, %rsp
	pushq %rax
	pushq %rsp
	/* No legacy init and fini: the C library finds the constructors and
	 * destructors in the object's dynamic section. */
	xorl %r8d, %r8d
	xorl %ecx, %ecx
	/* main is local to the object, but loading it through the GOT works
	 * whatever its binding. */
	movq main@GOTPCREL(%rip), %rdi
	call *__libc_start_main@GOTPCREL(%rip)
	/* __libc_start_main never returns. */
	hlt
	.cfi_endproc
	.size foldtally_start, . - foldtally_start

	.section .note.GNU-stack, "", @progbits
