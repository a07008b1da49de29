! tavrel.f90: the Fortran module tavrel, ISO_C_BINDING interfaces to the C
! functions of tavrel.h.
!
! As in C, every j and m is passed as the integer 2j or 2m (by value), so that
! half-integers are exact: wigner3j(1, 1, 2, 1, -1, 0) is the 3j symbol
! (1/2 1/2 1; 1/2 -1/2 0).  Each coefficient comes as <name> (real(c_double)),
! <name>_f (real(c_float)) and <name>_l (real(c_long_double)), the correctly
! rounded <name>_cr, <name>_cr_f and <name>_cr_l likewise, and
! <name>_exceeds_limits, which is TAVREL_LIMIT_FACTORIAL or TAVREL_LIMIT_PRIME
! for arguments beyond the library's prime table (the evaluation would end
! the program with a diagnostic) and 0 otherwise, with <name>_max_factorial.
!
! The exact value: call <name>_exact(args..., x) on a type(tavrel_exact_t)
! made ready once by tavrel_exact_init(x), round it with
! tavrel_exact_to_double(x) (_to_float, _to_long_double), and release it
! with tavrel_exact_free(x).  Its fields are tavrel.h's: big integers whose
! words(len) c_f_pointer reaches, the signs and is_zero.  The 9j also comes
! on up to `threads` threads: wigner9j_threads(args..., threads) and the
! like, with the bits and exact fields of one thread.
!
! The batches tavrel_<name>_batch[_cr][_f|_l](args, n, out, threads,
! first_bad) evaluate n tuples args(k*arity+1 : (k+1)*arity) into out(k+1),
! the integer(c_size_t) first_bad being the 0-based index of the first tuple
! beyond the limits when the result is a TAVREL_LIMIT_* verdict (nothing is
! then written); tavrel.h says the rest.  The blocks
! tavrel_wigner3j_block(tj1, tj2, tj3, out) and
! tavrel_clebsch_gordan_block fill out(0:tj3, 0:tj2, 0:tj1), the
! element of the doubled projections (tm1, tm2, tm3) at
! out((tm3 + tj3)/2, (tm2 + tj2)/2, (tm1 + tj1)/2).
!
! Each family's interfaces are written by tools/gen_interfaces.py from
! src/families.inc, and the rows' from src/rows.inc, between the markers
! below; the rest is by hand.
!
! Compile this file with the program and link with -ltavrel.
module tavrel
    use, intrinsic :: iso_c_binding, only: c_int, c_long, c_size_t, c_char, c_ptr, c_float, &
        c_double, &
        c_long_double, c_float_complex, c_double_complex, c_long_double_complex
    implicit none
    private

    ! The verdicts of the *_exceeds_limits functions, and the batches' and
    ! blocks' other answers, as in tavrel.h.
    integer(c_int), parameter, public :: TAVREL_LIMIT_FACTORIAL = 1
    integer(c_int), parameter, public :: TAVREL_LIMIT_PRIME = 2
    integer(c_int), parameter, public :: TAVREL_BATCH_INVALID = -1
    integer(c_long), parameter, public :: TAVREL_ROW_INVALID = -16_c_long
    integer(c_long), parameter, public :: TAVREL_ROW_STOPPED = -17_c_long
    integer(c_long), parameter, public :: TAVREL_ROW_OUT_OF_MEMORY = -18_c_long
    integer(c_int), parameter, public :: TAVREL_BATCH_STOPPED = -2
    integer(c_int), parameter, public :: TAVREL_BATCH_OUT_OF_MEMORY = -3
    integer(c_int), parameter, public :: TAVREL_CALL_STOPPED = 1
    integer(c_int), parameter, public :: TAVREL_CALL_OUT_OF_MEMORY = 2

    ! tavrel.h's bigint_t: words(len) of 64 bits, least significant first.
    type, bind(c), public :: tavrel_bigint_t
        type(c_ptr) :: words
        integer(c_size_t) :: len
        integer(c_size_t) :: cap
    end type tavrel_bigint_t

    ! phase * sum_sign * sum * (num/den) * sqrt(sqrt_num/sqrt_den), or zero.
    type, bind(c), public :: tavrel_exact_t
        type(tavrel_bigint_t) :: sum
        integer(c_int) :: sum_sign
        type(tavrel_bigint_t) :: num
        type(tavrel_bigint_t) :: den
        type(tavrel_bigint_t) :: sqrt_num
        type(tavrel_bigint_t) :: sqrt_den
        integer(c_int) :: phase
        integer(c_int) :: is_zero
    end type tavrel_exact_t

    public :: tavrel_max_factorial_arg, tavrel_limit_message, tavrel_real_ylm_in_complex_ylm, &
        tavrel_real_ylm_in_complex_ylm_f, tavrel_real_ylm_in_complex_ylm_l, tavrel_exact_init, &
        tavrel_exact_free, tavrel_exact_to_float, tavrel_exact_to_double, &
        tavrel_exact_to_long_double, tavrel_batch_set_stop_flag, tavrel_set_stop_flag, &
        tavrel_set_failure_reports, tavrel_call_status, tavrel_wigner3j_block, &
        tavrel_clebsch_gordan_block, tavrel_wigner3j_block_to_real, &
        tavrel_clebsch_gordan_block_to_real

! ---- generated from src/families.inc by tools/gen_interfaces.py: do not edit ----
    public :: wigner3j_f, wigner3j, wigner3j_l, wigner3j_cr_f, wigner3j_cr, wigner3j_cr_l, &
        wigner3j_exceeds_limits, wigner3j_max_factorial, wigner3j_exact, &
        tavrel_wigner3j_batch_f, tavrel_wigner3j_batch, tavrel_wigner3j_batch_l, &
        tavrel_wigner3j_batch_cr_f, tavrel_wigner3j_batch_cr, tavrel_wigner3j_batch_cr_l, &
        wigner6j_f, wigner6j, wigner6j_l, wigner6j_cr_f, wigner6j_cr, wigner6j_cr_l, &
        wigner6j_exceeds_limits, wigner6j_max_factorial, wigner6j_exact, &
        tavrel_wigner6j_batch_f, tavrel_wigner6j_batch, tavrel_wigner6j_batch_l, &
        tavrel_wigner6j_batch_cr_f, tavrel_wigner6j_batch_cr, tavrel_wigner6j_batch_cr_l, &
        wigner9j_f, wigner9j, wigner9j_l, wigner9j_cr_f, wigner9j_cr, wigner9j_cr_l, &
        wigner9j_exceeds_limits, wigner9j_max_factorial, wigner9j_exact, wigner9j_threads_f, &
        wigner9j_threads, wigner9j_threads_l, wigner9j_cr_threads_f, wigner9j_cr_threads, &
        wigner9j_cr_threads_l, wigner9j_exact_threads, tavrel_wigner9j_batch_f, &
        tavrel_wigner9j_batch, tavrel_wigner9j_batch_l, tavrel_wigner9j_batch_cr_f, &
        tavrel_wigner9j_batch_cr, tavrel_wigner9j_batch_cr_l, clebsch_gordan_f, &
        clebsch_gordan, clebsch_gordan_l, clebsch_gordan_cr_f, clebsch_gordan_cr, &
        clebsch_gordan_cr_l, clebsch_gordan_exceeds_limits, clebsch_gordan_max_factorial, &
        clebsch_gordan_exact, tavrel_clebsch_gordan_batch_f, tavrel_clebsch_gordan_batch, &
        tavrel_clebsch_gordan_batch_l, tavrel_clebsch_gordan_batch_cr_f, &
        tavrel_clebsch_gordan_batch_cr, tavrel_clebsch_gordan_batch_cr_l, racah_w_f, racah_w, &
        racah_w_l, racah_w_cr_f, racah_w_cr, racah_w_cr_l, racah_w_exceeds_limits, &
        racah_w_max_factorial, racah_w_exact, tavrel_racah_w_batch_f, tavrel_racah_w_batch, &
        tavrel_racah_w_batch_l, tavrel_racah_w_batch_cr_f, tavrel_racah_w_batch_cr, &
        tavrel_racah_w_batch_cr_l, fano_x_f, fano_x, fano_x_l, fano_x_cr_f, fano_x_cr, &
        fano_x_cr_l, fano_x_exceeds_limits, fano_x_max_factorial, fano_x_exact, &
        tavrel_fano_x_batch_f, tavrel_fano_x_batch, tavrel_fano_x_batch_l, &
        tavrel_fano_x_batch_cr_f, tavrel_fano_x_batch_cr, tavrel_fano_x_batch_cr_l, gaunt_f, &
        gaunt, gaunt_l, gaunt_cr_f, gaunt_cr, gaunt_cr_l, gaunt_exceeds_limits, &
        gaunt_max_factorial, gaunt_exact, tavrel_gaunt_batch_f, tavrel_gaunt_batch, &
        tavrel_gaunt_batch_l, tavrel_gaunt_batch_cr_f, tavrel_gaunt_batch_cr, &
        tavrel_gaunt_batch_cr_l, gaunt_real_f, gaunt_real, gaunt_real_l, gaunt_real_cr_f, &
        gaunt_real_cr, gaunt_real_cr_l, gaunt_real_exceeds_limits, gaunt_real_max_factorial, &
        gaunt_real_exact, tavrel_gaunt_real_batch_f, tavrel_gaunt_real_batch, &
        tavrel_gaunt_real_batch_l, tavrel_gaunt_real_batch_cr_f, tavrel_gaunt_real_batch_cr, &
        tavrel_gaunt_real_batch_cr_l

    interface
        ! Wigner 3j symbol (j1 j2 j3; m1 m2 m3).
        real(c_float) function wigner3j_f(tj1, tj2, tj3, tm1, tm2, &
            tm3) bind(c, name='wigner3j_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_f
        real(c_double) function wigner3j(tj1, tj2, tj3, tm1, tm2, tm3) bind(c, name='wigner3j')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j
        real(c_long_double) function wigner3j_l(tj1, tj2, tj3, tm1, tm2, &
            tm3) bind(c, name='wigner3j_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_l
        real(c_float) function wigner3j_cr_f(tj1, tj2, tj3, tm1, tm2, &
            tm3) bind(c, name='wigner3j_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_cr_f
        real(c_double) function wigner3j_cr(tj1, tj2, tj3, tm1, tm2, &
            tm3) bind(c, name='wigner3j_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_cr
        real(c_long_double) function wigner3j_cr_l(tj1, tj2, tj3, tm1, tm2, &
            tm3) bind(c, name='wigner3j_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_cr_l
        integer(c_int) function wigner3j_exceeds_limits(tj1, tj2, tj3, tm1, tm2, &
            tm3) bind(c, name='wigner3j_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_exceeds_limits
        integer(c_int) function wigner3j_max_factorial(tj1, tj2, tj3, tm1, tm2, &
            tm3) bind(c, name='wigner3j_max_factorial')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_max_factorial
        subroutine wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, &
            out) bind(c, name='wigner3j_exact')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine wigner3j_exact
        integer(c_int) function tavrel_wigner3j_batch_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner3j_batch_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner3j_batch_f
        integer(c_int) function tavrel_wigner3j_batch(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner3j_batch')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner3j_batch
        integer(c_int) function tavrel_wigner3j_batch_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner3j_batch_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner3j_batch_l
        integer(c_int) function tavrel_wigner3j_batch_cr_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner3j_batch_cr_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner3j_batch_cr_f
        integer(c_int) function tavrel_wigner3j_batch_cr(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner3j_batch_cr')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner3j_batch_cr
        integer(c_int) function tavrel_wigner3j_batch_cr_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner3j_batch_cr_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner3j_batch_cr_l

        ! Wigner 6j symbol {j1 j2 j3; j4 j5 j6}.
        real(c_float) function wigner6j_f(tj1, tj2, tj3, tj4, tj5, &
            tj6) bind(c, name='wigner6j_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_f
        real(c_double) function wigner6j(tj1, tj2, tj3, tj4, tj5, tj6) bind(c, name='wigner6j')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j
        real(c_long_double) function wigner6j_l(tj1, tj2, tj3, tj4, tj5, &
            tj6) bind(c, name='wigner6j_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_l
        real(c_float) function wigner6j_cr_f(tj1, tj2, tj3, tj4, tj5, &
            tj6) bind(c, name='wigner6j_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_cr_f
        real(c_double) function wigner6j_cr(tj1, tj2, tj3, tj4, tj5, &
            tj6) bind(c, name='wigner6j_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_cr
        real(c_long_double) function wigner6j_cr_l(tj1, tj2, tj3, tj4, tj5, &
            tj6) bind(c, name='wigner6j_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_cr_l
        integer(c_int) function wigner6j_exceeds_limits(tj1, tj2, tj3, tj4, tj5, &
            tj6) bind(c, name='wigner6j_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_exceeds_limits
        integer(c_int) function wigner6j_max_factorial(tj1, tj2, tj3, tj4, tj5, &
            tj6) bind(c, name='wigner6j_max_factorial')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_max_factorial
        subroutine wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, &
            out) bind(c, name='wigner6j_exact')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine wigner6j_exact
        integer(c_int) function tavrel_wigner6j_batch_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner6j_batch_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner6j_batch_f
        integer(c_int) function tavrel_wigner6j_batch(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner6j_batch')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner6j_batch
        integer(c_int) function tavrel_wigner6j_batch_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner6j_batch_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner6j_batch_l
        integer(c_int) function tavrel_wigner6j_batch_cr_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner6j_batch_cr_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner6j_batch_cr_f
        integer(c_int) function tavrel_wigner6j_batch_cr(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner6j_batch_cr')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner6j_batch_cr
        integer(c_int) function tavrel_wigner6j_batch_cr_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner6j_batch_cr_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner6j_batch_cr_l

        ! Wigner 9j symbol {j11 j12 j13; j21 j22 j23; j31 j32 j33}.
        real(c_float) function wigner9j_f(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, &
            tj33) bind(c, name='wigner9j_f')
            import :: c_int, c_float
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_f
        real(c_double) function wigner9j(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, &
            tj33) bind(c, name='wigner9j')
            import :: c_int, c_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j
        real(c_long_double) function wigner9j_l(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33) bind(c, name='wigner9j_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_l
        real(c_float) function wigner9j_cr_f(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, &
            tj33) bind(c, name='wigner9j_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_cr_f
        real(c_double) function wigner9j_cr(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, &
            tj33) bind(c, name='wigner9j_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_cr
        real(c_long_double) function wigner9j_cr_l(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33) bind(c, name='wigner9j_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_cr_l
        integer(c_int) function wigner9j_exceeds_limits(tj11, tj12, tj13, tj21, tj22, tj23, &
            tj31, tj32, tj33) bind(c, name='wigner9j_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_exceeds_limits
        integer(c_int) function wigner9j_max_factorial(tj11, tj12, tj13, tj21, tj22, tj23, &
            tj31, tj32, tj33) bind(c, name='wigner9j_max_factorial')
            import :: c_int
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_max_factorial
        subroutine wigner9j_exact(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, &
            out) bind(c, name='wigner9j_exact')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine wigner9j_exact
        real(c_float) function wigner9j_threads_f(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33, threads) bind(c, name='wigner9j_threads_f')
            import :: c_int, c_float
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, &
                threads
        end function wigner9j_threads_f
        real(c_double) function wigner9j_threads(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33, threads) bind(c, name='wigner9j_threads')
            import :: c_int, c_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, &
                threads
        end function wigner9j_threads
        real(c_long_double) function wigner9j_threads_l(tj11, tj12, tj13, tj21, tj22, tj23, &
            tj31, tj32, tj33, threads) bind(c, name='wigner9j_threads_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, &
                threads
        end function wigner9j_threads_l
        real(c_float) function wigner9j_cr_threads_f(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33, threads) bind(c, name='wigner9j_cr_threads_f')
            import :: c_int, c_float
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, &
                threads
        end function wigner9j_cr_threads_f
        real(c_double) function wigner9j_cr_threads(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33, threads) bind(c, name='wigner9j_cr_threads')
            import :: c_int, c_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, &
                threads
        end function wigner9j_cr_threads
        real(c_long_double) function wigner9j_cr_threads_l(tj11, tj12, tj13, tj21, tj22, tj23, &
            tj31, tj32, tj33, threads) bind(c, name='wigner9j_cr_threads_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, &
                threads
        end function wigner9j_cr_threads_l
        subroutine wigner9j_exact_threads(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, &
            tj33, threads, out) bind(c, name='wigner9j_exact_threads')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, &
                threads
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine wigner9j_exact_threads
        integer(c_int) function tavrel_wigner9j_batch_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner9j_batch_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner9j_batch_f
        integer(c_int) function tavrel_wigner9j_batch(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner9j_batch')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner9j_batch
        integer(c_int) function tavrel_wigner9j_batch_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner9j_batch_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner9j_batch_l
        integer(c_int) function tavrel_wigner9j_batch_cr_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner9j_batch_cr_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner9j_batch_cr_f
        integer(c_int) function tavrel_wigner9j_batch_cr(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner9j_batch_cr')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner9j_batch_cr
        integer(c_int) function tavrel_wigner9j_batch_cr_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_wigner9j_batch_cr_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_wigner9j_batch_cr_l

        ! Clebsch-Gordan <j1 m1; j2 m2 | J M> (Condon-Shortley).
        real(c_float) function clebsch_gordan_f(tj1, tm1, tj2, tm2, tJ, &
            tM) bind(c, name='clebsch_gordan_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_f
        real(c_double) function clebsch_gordan(tj1, tm1, tj2, tm2, tJ, &
            tM) bind(c, name='clebsch_gordan')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan
        real(c_long_double) function clebsch_gordan_l(tj1, tm1, tj2, tm2, tJ, &
            tM) bind(c, name='clebsch_gordan_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_l
        real(c_float) function clebsch_gordan_cr_f(tj1, tm1, tj2, tm2, tJ, &
            tM) bind(c, name='clebsch_gordan_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_cr_f
        real(c_double) function clebsch_gordan_cr(tj1, tm1, tj2, tm2, tJ, &
            tM) bind(c, name='clebsch_gordan_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_cr
        real(c_long_double) function clebsch_gordan_cr_l(tj1, tm1, tj2, tm2, tJ, &
            tM) bind(c, name='clebsch_gordan_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_cr_l
        integer(c_int) function clebsch_gordan_exceeds_limits(tj1, tm1, tj2, tm2, tJ, &
            tM) bind(c, name='clebsch_gordan_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_exceeds_limits
        integer(c_int) function clebsch_gordan_max_factorial(tj1, tm1, tj2, tm2, tJ, &
            tM) bind(c, name='clebsch_gordan_max_factorial')
            import :: c_int
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_max_factorial
        subroutine clebsch_gordan_exact(tj1, tm1, tj2, tm2, tJ, tM, &
            out) bind(c, name='clebsch_gordan_exact')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine clebsch_gordan_exact
        integer(c_int) function tavrel_clebsch_gordan_batch_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_clebsch_gordan_batch_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_clebsch_gordan_batch_f
        integer(c_int) function tavrel_clebsch_gordan_batch(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_clebsch_gordan_batch')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_clebsch_gordan_batch
        integer(c_int) function tavrel_clebsch_gordan_batch_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_clebsch_gordan_batch_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_clebsch_gordan_batch_l
        integer(c_int) function tavrel_clebsch_gordan_batch_cr_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_clebsch_gordan_batch_cr_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_clebsch_gordan_batch_cr_f
        integer(c_int) function tavrel_clebsch_gordan_batch_cr(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_clebsch_gordan_batch_cr')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_clebsch_gordan_batch_cr
        integer(c_int) function tavrel_clebsch_gordan_batch_cr_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_clebsch_gordan_batch_cr_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_clebsch_gordan_batch_cr_l

        ! Racah W(j1 j2 J j3; j12 j23).
        real(c_float) function racah_w_f(tj1, tj2, tJ, tj3, tj12, &
            tj23) bind(c, name='racah_w_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_f
        real(c_double) function racah_w(tj1, tj2, tJ, tj3, tj12, tj23) bind(c, name='racah_w')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w
        real(c_long_double) function racah_w_l(tj1, tj2, tJ, tj3, tj12, &
            tj23) bind(c, name='racah_w_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_l
        real(c_float) function racah_w_cr_f(tj1, tj2, tJ, tj3, tj12, &
            tj23) bind(c, name='racah_w_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_cr_f
        real(c_double) function racah_w_cr(tj1, tj2, tJ, tj3, tj12, &
            tj23) bind(c, name='racah_w_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_cr
        real(c_long_double) function racah_w_cr_l(tj1, tj2, tJ, tj3, tj12, &
            tj23) bind(c, name='racah_w_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_cr_l
        integer(c_int) function racah_w_exceeds_limits(tj1, tj2, tJ, tj3, tj12, &
            tj23) bind(c, name='racah_w_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_exceeds_limits
        integer(c_int) function racah_w_max_factorial(tj1, tj2, tJ, tj3, tj12, &
            tj23) bind(c, name='racah_w_max_factorial')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_max_factorial
        subroutine racah_w_exact(tj1, tj2, tJ, tj3, tj12, tj23, &
            out) bind(c, name='racah_w_exact')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine racah_w_exact
        integer(c_int) function tavrel_racah_w_batch_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_racah_w_batch_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_racah_w_batch_f
        integer(c_int) function tavrel_racah_w_batch(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_racah_w_batch')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_racah_w_batch
        integer(c_int) function tavrel_racah_w_batch_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_racah_w_batch_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_racah_w_batch_l
        integer(c_int) function tavrel_racah_w_batch_cr_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_racah_w_batch_cr_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_racah_w_batch_cr_f
        integer(c_int) function tavrel_racah_w_batch_cr(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_racah_w_batch_cr')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_racah_w_batch_cr
        integer(c_int) function tavrel_racah_w_batch_cr_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_racah_w_batch_cr_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_racah_w_batch_cr_l

        ! Fano X(j1 j2 j12; j3 j4 j34; j13 j24 J).
        real(c_float) function fano_x_f(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_f
        real(c_double) function fano_x(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x
        real(c_long_double) function fano_x_l(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_l
        real(c_float) function fano_x_cr_f(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_cr_f
        real(c_double) function fano_x_cr(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_cr
        real(c_long_double) function fano_x_cr_l(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_cr_l
        integer(c_int) function fano_x_exceeds_limits(tj1, tj2, tj12, tj3, tj4, tj34, tj13, &
            tj24, tJ) bind(c, name='fano_x_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_exceeds_limits
        integer(c_int) function fano_x_max_factorial(tj1, tj2, tj12, tj3, tj4, tj34, tj13, &
            tj24, tJ) bind(c, name='fano_x_max_factorial')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_max_factorial
        subroutine fano_x_exact(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ, &
            out) bind(c, name='fano_x_exact')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine fano_x_exact
        integer(c_int) function tavrel_fano_x_batch_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_fano_x_batch_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_fano_x_batch_f
        integer(c_int) function tavrel_fano_x_batch(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_fano_x_batch')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_fano_x_batch
        integer(c_int) function tavrel_fano_x_batch_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_fano_x_batch_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_fano_x_batch_l
        integer(c_int) function tavrel_fano_x_batch_cr_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_fano_x_batch_cr_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_fano_x_batch_cr_f
        integer(c_int) function tavrel_fano_x_batch_cr(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_fano_x_batch_cr')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_fano_x_batch_cr
        integer(c_int) function tavrel_fano_x_batch_cr_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_fano_x_batch_cr_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_fano_x_batch_cr_l

        ! Gaunt coefficient: the integral of Y_l1^m1 Y_l2^m2 Y_l3^m3 over the sphere.
        real(c_float) function gaunt_f(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, name='gaunt_f')
            import :: c_int, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_f
        real(c_double) function gaunt(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, name='gaunt')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt
        real(c_long_double) function gaunt_l(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_l
        real(c_float) function gaunt_cr_f(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_cr_f
        real(c_double) function gaunt_cr(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, name='gaunt_cr')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_cr
        real(c_long_double) function gaunt_cr_l(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_cr_l
        integer(c_int) function gaunt_exceeds_limits(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_exceeds_limits
        integer(c_int) function gaunt_max_factorial(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_max_factorial')
            import :: c_int
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_max_factorial
        subroutine gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, out) bind(c, name='gaunt_exact')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine gaunt_exact
        integer(c_int) function tavrel_gaunt_batch_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_batch_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_batch_f
        integer(c_int) function tavrel_gaunt_batch(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_batch')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_batch
        integer(c_int) function tavrel_gaunt_batch_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_batch_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_batch_l
        integer(c_int) function tavrel_gaunt_batch_cr_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_batch_cr_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_batch_cr_f
        integer(c_int) function tavrel_gaunt_batch_cr(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_batch_cr')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_batch_cr
        integer(c_int) function tavrel_gaunt_batch_cr_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_batch_cr_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_batch_cr_l

        ! The same integral over three real spherical harmonics S_l,m (m > 0 cosine type, m < 0
        ! sine type).
        real(c_float) function gaunt_real_f(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_real_f')
            import :: c_int, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_f
        real(c_double) function gaunt_real(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_real')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real
        real(c_long_double) function gaunt_real_l(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_real_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_l
        real(c_float) function gaunt_real_cr_f(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_real_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_cr_f
        real(c_double) function gaunt_real_cr(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_real_cr')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_cr
        real(c_long_double) function gaunt_real_cr_l(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_real_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_cr_l
        integer(c_int) function gaunt_real_exceeds_limits(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_real_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_exceeds_limits
        integer(c_int) function gaunt_real_max_factorial(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_real_max_factorial')
            import :: c_int
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_max_factorial
        subroutine gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, &
            out) bind(c, name='gaunt_real_exact')
            import :: c_int, tavrel_exact_t
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
            type(tavrel_exact_t), intent(inout) :: out
        end subroutine gaunt_real_exact
        integer(c_int) function tavrel_gaunt_real_batch_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_real_batch_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_real_batch_f
        integer(c_int) function tavrel_gaunt_real_batch(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_real_batch')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_real_batch
        integer(c_int) function tavrel_gaunt_real_batch_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_real_batch_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_real_batch_l
        integer(c_int) function tavrel_gaunt_real_batch_cr_f(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_real_batch_cr_f')
            import :: c_int, c_size_t, c_float
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_float), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_real_batch_cr_f
        integer(c_int) function tavrel_gaunt_real_batch_cr(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_real_batch_cr')
            import :: c_int, c_size_t, c_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_real_batch_cr
        integer(c_int) function tavrel_gaunt_real_batch_cr_l(args, n, out, threads, &
            first_bad) bind(c, name='tavrel_gaunt_real_batch_cr_l')
            import :: c_int, c_size_t, c_long_double
            integer(c_int), intent(in) :: args(*)
            integer(c_size_t), value :: n
            real(c_long_double), intent(inout) :: out(*)
            integer(c_int), value :: threads
            integer(c_size_t), intent(out) :: first_bad
        end function tavrel_gaunt_real_batch_cr_l
    end interface
! ---- end of the generated part ----

    interface
        ! The largest factorial argument of the prime table.
        integer(c_int) function tavrel_max_factorial_arg() &
            bind(c, name='tavrel_max_factorial_arg')
            import :: c_int
        end function tavrel_max_factorial_arg

        ! The matrix U of S_l,mr = sum over mc of U(mr, mc) Y_l^mc, for
        ! u(-l:l, -l:l); l is the plain integer, not doubled.
        subroutine tavrel_real_ylm_in_complex_ylm(l, u) &
            bind(c, name='tavrel_real_ylm_in_complex_ylm')
            import :: c_int, c_double_complex
            integer(c_int), value :: l
            complex(c_double_complex), intent(out) :: u(*)
        end subroutine tavrel_real_ylm_in_complex_ylm
        subroutine tavrel_real_ylm_in_complex_ylm_f(l, u) &
            bind(c, name='tavrel_real_ylm_in_complex_ylm_f')
            import :: c_int, c_float_complex
            integer(c_int), value :: l
            complex(c_float_complex), intent(out) :: u(*)
        end subroutine tavrel_real_ylm_in_complex_ylm_f
        subroutine tavrel_real_ylm_in_complex_ylm_l(l, u) &
            bind(c, name='tavrel_real_ylm_in_complex_ylm_l')
            import :: c_int, c_long_double_complex
            integer(c_int), value :: l
            complex(c_long_double_complex), intent(out) :: u(*)
        end subroutine tavrel_real_ylm_in_complex_ylm_l

        ! The message of a TAVREL_LIMIT_* verdict, written as snprintf writes:
        ! at most n characters with the NUL into buf; the result is its length.
        integer(c_size_t) function tavrel_limit_message(verdict, buf, n) &
            bind(c, name='tavrel_limit_message')
            import :: c_int, c_char, c_size_t
            integer(c_int), value :: verdict
            character(kind=c_char), intent(out) :: buf(*)
            integer(c_size_t), value :: n
        end function tavrel_limit_message

        ! An exact value: made ready, released, and rounded as the coefficient
        ! functions round it (the Gaunt ones before their division by sqrt(pi)).
        subroutine tavrel_exact_init(x) bind(c, name='tavrel_exact_init')
            import :: tavrel_exact_t
            type(tavrel_exact_t), intent(out) :: x
        end subroutine tavrel_exact_init
        subroutine tavrel_exact_free(x) bind(c, name='tavrel_exact_free')
            import :: tavrel_exact_t
            type(tavrel_exact_t), intent(inout) :: x
        end subroutine tavrel_exact_free
        real(c_float) function tavrel_exact_to_float(x) bind(c, name='tavrel_exact_to_float')
            import :: c_float, tavrel_exact_t
            type(tavrel_exact_t), intent(in) :: x
        end function tavrel_exact_to_float
        real(c_double) function tavrel_exact_to_double(x) bind(c, name='tavrel_exact_to_double')
            import :: c_double, tavrel_exact_t
            type(tavrel_exact_t), intent(in) :: x
        end function tavrel_exact_to_double
        real(c_long_double) function tavrel_exact_to_long_double(x) &
            bind(c, name='tavrel_exact_to_long_double')
            import :: c_long_double, tavrel_exact_t
            type(tavrel_exact_t), intent(in) :: x
        end function tavrel_exact_to_long_double

        ! The stop flag of the batches this thread calls: c_loc of a volatile
        ! integer(c_int), or c_null_ptr for none.
        subroutine tavrel_batch_set_stop_flag(flag) bind(c, name='tavrel_batch_set_stop_flag')
            import :: c_ptr
            type(c_ptr), value :: flag
        end subroutine tavrel_batch_set_stop_flag

        ! Stopping the calling thread's calls, and allocation failures that
        ! fail a call instead of ending the program (tavrel.h says how).
        subroutine tavrel_set_stop_flag(flag) bind(c, name='tavrel_set_stop_flag')
            import :: c_ptr
            type(c_ptr), value :: flag
        end subroutine tavrel_set_stop_flag
        subroutine tavrel_set_failure_reports(on) bind(c, name='tavrel_set_failure_reports')
            import :: c_int
            integer(c_int), value :: on
        end subroutine tavrel_set_failure_reports
        integer(c_int) function tavrel_call_status() bind(c, name='tavrel_call_status')
            import :: c_int
        end function tavrel_call_status

        ! The dense blocks, out(0:tj3, 0:tj2, 0:tj1) (see above), and their
        ! real-basis form in place for integer degrees.
        integer(c_int) function tavrel_wigner3j_block(tj1, tj2, tj3, out) &
            bind(c, name='tavrel_wigner3j_block')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3
            real(c_double), intent(inout) :: out(*)
        end function tavrel_wigner3j_block
        integer(c_int) function tavrel_clebsch_gordan_block(tj1, tj2, tJ, out) &
            bind(c, name='tavrel_clebsch_gordan_block')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tJ
            real(c_double), intent(inout) :: out(*)
        end function tavrel_clebsch_gordan_block
        integer(c_int) function tavrel_wigner3j_block_to_real(tl1, tl2, tl3, block) &
            bind(c, name='tavrel_wigner3j_block_to_real')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tl2, tl3
            real(c_double), intent(inout) :: block(*)
        end function tavrel_wigner3j_block_to_real
        integer(c_int) function tavrel_clebsch_gordan_block_to_real(tl1, tl2, tL, block) &
            bind(c, name='tavrel_clebsch_gordan_block_to_real')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tl2, tL
            real(c_double), intent(inout) :: block(*)
        end function tavrel_clebsch_gordan_block_to_real
    end interface

    ! The rows, out(k + 1) the element at the doubled first + 2k, with the
    ! answers of tavrel.h (the length, or a negative status).
! ---- generated from src/rows.inc by tools/gen_interfaces.py: do not edit ----
    public :: tavrel_wigner3j_row, tavrel_wigner3j_row_cr, tavrel_wigner3j_row_f, &
        tavrel_wigner3j_row_cr_f, tavrel_clebsch_gordan_row, tavrel_clebsch_gordan_row_cr, &
        tavrel_clebsch_gordan_row_f, tavrel_clebsch_gordan_row_cr_f, tavrel_wigner6j_row, &
        tavrel_wigner6j_row_cr, tavrel_wigner6j_row_f, tavrel_wigner6j_row_cr_f, &
        tavrel_gaunt_row, tavrel_gaunt_row_cr, tavrel_gaunt_row_f, tavrel_gaunt_row_cr_f, &
        tavrel_gaunt_real_row, tavrel_gaunt_real_row_cr, tavrel_gaunt_real_row_f, &
        tavrel_gaunt_real_row_cr_f

    interface
        integer(c_long) function tavrel_wigner3j_row(tj2, tj3, tm2, tm3, out, n, &
            first_tj1) bind(c, name='tavrel_wigner3j_row')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tj2, tj3, tm2, tm3
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tj1
        end function tavrel_wigner3j_row
        integer(c_long) function tavrel_wigner3j_row_cr(tj2, tj3, tm2, tm3, out, n, &
            first_tj1) bind(c, name='tavrel_wigner3j_row_cr')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tj2, tj3, tm2, tm3
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tj1
        end function tavrel_wigner3j_row_cr
        integer(c_long) function tavrel_wigner3j_row_f(tj2, tj3, tm2, tm3, out, n, &
            first_tj1) bind(c, name='tavrel_wigner3j_row_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tj2, tj3, tm2, tm3
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tj1
        end function tavrel_wigner3j_row_f
        integer(c_long) function tavrel_wigner3j_row_cr_f(tj2, tj3, tm2, tm3, out, n, &
            first_tj1) bind(c, name='tavrel_wigner3j_row_cr_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tj2, tj3, tm2, tm3
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tj1
        end function tavrel_wigner3j_row_cr_f
        integer(c_long) function tavrel_clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, &
            first_tJ) bind(c, name='tavrel_clebsch_gordan_row')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tj1, tm1, tj2, tm2
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tJ
        end function tavrel_clebsch_gordan_row
        integer(c_long) function tavrel_clebsch_gordan_row_cr(tj1, tm1, tj2, tm2, out, n, &
            first_tJ) bind(c, name='tavrel_clebsch_gordan_row_cr')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tj1, tm1, tj2, tm2
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tJ
        end function tavrel_clebsch_gordan_row_cr
        integer(c_long) function tavrel_clebsch_gordan_row_f(tj1, tm1, tj2, tm2, out, n, &
            first_tJ) bind(c, name='tavrel_clebsch_gordan_row_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tj1, tm1, tj2, tm2
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tJ
        end function tavrel_clebsch_gordan_row_f
        integer(c_long) function tavrel_clebsch_gordan_row_cr_f(tj1, tm1, tj2, tm2, out, n, &
            first_tJ) bind(c, name='tavrel_clebsch_gordan_row_cr_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tj1, tm1, tj2, tm2
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tJ
        end function tavrel_clebsch_gordan_row_cr_f
        integer(c_long) function tavrel_wigner6j_row(tj2, tj3, tj4, tj5, tj6, out, n, &
            first_tj1) bind(c, name='tavrel_wigner6j_row')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tj2, tj3, tj4, tj5, tj6
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tj1
        end function tavrel_wigner6j_row
        integer(c_long) function tavrel_wigner6j_row_cr(tj2, tj3, tj4, tj5, tj6, out, n, &
            first_tj1) bind(c, name='tavrel_wigner6j_row_cr')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tj2, tj3, tj4, tj5, tj6
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tj1
        end function tavrel_wigner6j_row_cr
        integer(c_long) function tavrel_wigner6j_row_f(tj2, tj3, tj4, tj5, tj6, out, n, &
            first_tj1) bind(c, name='tavrel_wigner6j_row_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tj2, tj3, tj4, tj5, tj6
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tj1
        end function tavrel_wigner6j_row_f
        integer(c_long) function tavrel_wigner6j_row_cr_f(tj2, tj3, tj4, tj5, tj6, out, n, &
            first_tj1) bind(c, name='tavrel_wigner6j_row_cr_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tj2, tj3, tj4, tj5, tj6
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tj1
        end function tavrel_wigner6j_row_cr_f
        integer(c_long) function tavrel_gaunt_row(tl1, tm1, tl2, tm2, out, n, &
            first_tl3) bind(c, name='tavrel_gaunt_row')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tl3
        end function tavrel_gaunt_row
        integer(c_long) function tavrel_gaunt_row_cr(tl1, tm1, tl2, tm2, out, n, &
            first_tl3) bind(c, name='tavrel_gaunt_row_cr')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tl3
        end function tavrel_gaunt_row_cr
        integer(c_long) function tavrel_gaunt_row_f(tl1, tm1, tl2, tm2, out, n, &
            first_tl3) bind(c, name='tavrel_gaunt_row_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tl3
        end function tavrel_gaunt_row_f
        integer(c_long) function tavrel_gaunt_row_cr_f(tl1, tm1, tl2, tm2, out, n, &
            first_tl3) bind(c, name='tavrel_gaunt_row_cr_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tl3
        end function tavrel_gaunt_row_cr_f
        integer(c_long) function tavrel_gaunt_real_row(tl1, tm1, tl2, tm2, tm3, out, n, &
            first_tl3) bind(c, name='tavrel_gaunt_real_row')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tm3
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tl3
        end function tavrel_gaunt_real_row
        integer(c_long) function tavrel_gaunt_real_row_cr(tl1, tm1, tl2, tm2, tm3, out, n, &
            first_tl3) bind(c, name='tavrel_gaunt_real_row_cr')
            import :: c_int, c_long, c_size_t, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tm3
            real(c_double), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tl3
        end function tavrel_gaunt_real_row_cr
        integer(c_long) function tavrel_gaunt_real_row_f(tl1, tm1, tl2, tm2, tm3, out, n, &
            first_tl3) bind(c, name='tavrel_gaunt_real_row_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tm3
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tl3
        end function tavrel_gaunt_real_row_f
        integer(c_long) function tavrel_gaunt_real_row_cr_f(tl1, tm1, tl2, tm2, tm3, out, n, &
            first_tl3) bind(c, name='tavrel_gaunt_real_row_cr_f')
            import :: c_int, c_long, c_size_t, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tm3
            real(c_float), intent(inout) :: out(*)
            integer(c_size_t), value :: n
            integer(c_int), intent(out) :: first_tl3
        end function tavrel_gaunt_real_row_cr_f
    end interface
! ---- end of the generated part ----
end module tavrel
