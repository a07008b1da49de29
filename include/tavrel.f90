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
! the program with a diagnostic) and 0 otherwise.  Compile this file with
! the program and link with -ltavrel.
module tavrel
    use, intrinsic :: iso_c_binding, only: c_int, c_float, c_double, c_long_double, &
        c_float_complex, c_double_complex, c_long_double_complex
    implicit none
    private

    ! The verdicts of the *_exceeds_limits functions, as in tavrel.h.
    integer(c_int), parameter, public :: TAVREL_LIMIT_FACTORIAL = 1
    integer(c_int), parameter, public :: TAVREL_LIMIT_PRIME = 2
    public :: wigner3j, wigner3j_f, wigner3j_l, wigner3j_cr, wigner3j_cr_f, wigner3j_cr_l, &
        wigner3j_exceeds_limits, wigner6j, wigner6j_f, wigner6j_l, wigner6j_cr, &
        wigner6j_cr_f, wigner6j_cr_l, wigner6j_exceeds_limits, wigner9j, wigner9j_f, &
        wigner9j_l, wigner9j_cr, wigner9j_cr_f, wigner9j_cr_l, wigner9j_exceeds_limits, &
        clebsch_gordan, clebsch_gordan_f, clebsch_gordan_l, clebsch_gordan_cr, &
        clebsch_gordan_cr_f, clebsch_gordan_cr_l, clebsch_gordan_exceeds_limits, racah_w, &
        racah_w_f, racah_w_l, racah_w_cr, racah_w_cr_f, racah_w_cr_l, &
        racah_w_exceeds_limits, fano_x, fano_x_f, fano_x_l, fano_x_cr, fano_x_cr_f, &
        fano_x_cr_l, fano_x_exceeds_limits, gaunt, gaunt_f, gaunt_l, gaunt_cr, gaunt_cr_f, &
        gaunt_cr_l, gaunt_exceeds_limits, gaunt_real, gaunt_real_f, gaunt_real_l, &
        gaunt_real_cr, gaunt_real_cr_f, gaunt_real_cr_l, gaunt_real_exceeds_limits, &
        tavrel_max_factorial_arg, tavrel_real_ylm_in_complex_ylm, &
        tavrel_real_ylm_in_complex_ylm_f, tavrel_real_ylm_in_complex_ylm_l

    interface
        ! Wigner 3j symbol (j1 j2 j3; m1 m2 m3).
        real(c_double) function wigner3j(tj1, tj2, tj3, tm1, tm2, tm3) bind(c, name='wigner3j')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j
        real(c_float) function wigner3j_f(tj1, tj2, tj3, tm1, tm2, tm3) bind(c, &
            name='wigner3j_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_f
        real(c_long_double) function wigner3j_l(tj1, tj2, tj3, tm1, tm2, tm3) bind(c, &
            name='wigner3j_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_l
        real(c_double) function wigner3j_cr(tj1, tj2, tj3, tm1, tm2, tm3) bind(c, &
            name='wigner3j_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_cr
        real(c_float) function wigner3j_cr_f(tj1, tj2, tj3, tm1, tm2, tm3) bind(c, &
            name='wigner3j_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_cr_f
        real(c_long_double) function wigner3j_cr_l(tj1, tj2, tj3, tm1, tm2, tm3) bind(c, &
            name='wigner3j_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_cr_l
        integer(c_int) function wigner3j_exceeds_limits(tj1, tj2, tj3, tm1, tm2, &
            tm3) bind(c, name='wigner3j_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
        end function wigner3j_exceeds_limits

        ! Wigner 6j symbol {j1 j2 j3; j4 j5 j6}.
        real(c_double) function wigner6j(tj1, tj2, tj3, tj4, tj5, tj6) bind(c, name='wigner6j')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j
        real(c_float) function wigner6j_f(tj1, tj2, tj3, tj4, tj5, tj6) bind(c, &
            name='wigner6j_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_f
        real(c_long_double) function wigner6j_l(tj1, tj2, tj3, tj4, tj5, tj6) bind(c, &
            name='wigner6j_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_l
        real(c_double) function wigner6j_cr(tj1, tj2, tj3, tj4, tj5, tj6) bind(c, &
            name='wigner6j_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_cr
        real(c_float) function wigner6j_cr_f(tj1, tj2, tj3, tj4, tj5, tj6) bind(c, &
            name='wigner6j_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_cr_f
        real(c_long_double) function wigner6j_cr_l(tj1, tj2, tj3, tj4, tj5, tj6) bind(c, &
            name='wigner6j_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_cr_l
        integer(c_int) function wigner6j_exceeds_limits(tj1, tj2, tj3, tj4, tj5, &
            tj6) bind(c, name='wigner6j_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
        end function wigner6j_exceeds_limits

        ! Wigner 9j symbol {j11 j12 j13; j21 j22 j23; j31 j32 j33}, row by row.
        real(c_double) function wigner9j(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, &
            tj33) bind(c, name='wigner9j')
            import :: c_int, c_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j
        real(c_float) function wigner9j_f(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, &
            tj33) bind(c, name='wigner9j_f')
            import :: c_int, c_float
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_f
        real(c_long_double) function wigner9j_l(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33) bind(c, name='wigner9j_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_l
        real(c_double) function wigner9j_cr(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33) bind(c, name='wigner9j_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_cr
        real(c_float) function wigner9j_cr_f(tj11, tj12, tj13, tj21, tj22, tj23, tj31, &
            tj32, tj33) bind(c, name='wigner9j_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_cr_f
        real(c_long_double) function wigner9j_cr_l(tj11, tj12, tj13, tj21, tj22, tj23, &
            tj31, tj32, tj33) bind(c, name='wigner9j_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_cr_l
        integer(c_int) function wigner9j_exceeds_limits(tj11, tj12, tj13, tj21, tj22, &
            tj23, tj31, tj32, tj33) bind(c, name='wigner9j_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33
        end function wigner9j_exceeds_limits

        ! Clebsch-Gordan <j1 m1; j2 m2 | J M> (Condon-Shortley).
        real(c_double) function clebsch_gordan(tj1, tm1, tj2, tm2, tJ, tM) bind(c, &
            name='clebsch_gordan')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan
        real(c_float) function clebsch_gordan_f(tj1, tm1, tj2, tm2, tJ, tM) bind(c, &
            name='clebsch_gordan_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_f
        real(c_long_double) function clebsch_gordan_l(tj1, tm1, tj2, tm2, tJ, tM) bind(c, &
            name='clebsch_gordan_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_l
        real(c_double) function clebsch_gordan_cr(tj1, tm1, tj2, tm2, tJ, tM) bind(c, &
            name='clebsch_gordan_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_cr
        real(c_float) function clebsch_gordan_cr_f(tj1, tm1, tj2, tm2, tJ, tM) bind(c, &
            name='clebsch_gordan_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tm1, tj2, tm2, tJ, tM
        end function clebsch_gordan_cr_f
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

        ! Racah W(j1 j2 J j3; j12 j23).
        real(c_double) function racah_w(tj1, tj2, tJ, tj3, tj12, tj23) bind(c, name='racah_w')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w
        real(c_float) function racah_w_f(tj1, tj2, tJ, tj3, tj12, tj23) bind(c, &
            name='racah_w_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_f
        real(c_long_double) function racah_w_l(tj1, tj2, tJ, tj3, tj12, tj23) bind(c, &
            name='racah_w_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_l
        real(c_double) function racah_w_cr(tj1, tj2, tJ, tj3, tj12, tj23) bind(c, &
            name='racah_w_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_cr
        real(c_float) function racah_w_cr_f(tj1, tj2, tJ, tj3, tj12, tj23) bind(c, &
            name='racah_w_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_cr_f
        real(c_long_double) function racah_w_cr_l(tj1, tj2, tJ, tj3, tj12, tj23) bind(c, &
            name='racah_w_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_cr_l
        integer(c_int) function racah_w_exceeds_limits(tj1, tj2, tJ, tj3, tj12, &
            tj23) bind(c, name='racah_w_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tJ, tj3, tj12, tj23
        end function racah_w_exceeds_limits

        ! Fano X(j1 j2 j12; j3 j4 j34; j13 j24 J).
        real(c_double) function fano_x(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x
        real(c_float) function fano_x_f(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_f
        real(c_long_double) function fano_x_l(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_l
        real(c_double) function fano_x_cr(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_cr')
            import :: c_int, c_double
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_cr
        real(c_float) function fano_x_cr_f(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, &
            tJ) bind(c, name='fano_x_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_cr_f
        real(c_long_double) function fano_x_cr_l(tj1, tj2, tj12, tj3, tj4, tj34, tj13, &
            tj24, tJ) bind(c, name='fano_x_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_cr_l
        integer(c_int) function fano_x_exceeds_limits(tj1, tj2, tj12, tj3, tj4, tj34, &
            tj13, tj24, tJ) bind(c, name='fano_x_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ
        end function fano_x_exceeds_limits

        ! Gaunt: the integral of Y_l1^m1 Y_l2^m2 Y_l3^m3 over the sphere.
        real(c_double) function gaunt(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, name='gaunt')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt
        real(c_float) function gaunt_f(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, name='gaunt_f')
            import :: c_int, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_f
        real(c_long_double) function gaunt_l(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, &
            name='gaunt_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_l
        real(c_double) function gaunt_cr(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, name='gaunt_cr')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_cr
        real(c_float) function gaunt_cr_f(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, &
            name='gaunt_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_cr_f
        real(c_long_double) function gaunt_cr_l(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, &
            name='gaunt_cr_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_cr_l
        integer(c_int) function gaunt_exceeds_limits(tl1, tm1, tl2, tm2, tl3, &
            tm3) bind(c, name='gaunt_exceeds_limits')
            import :: c_int
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_exceeds_limits

        ! The same integral over real harmonics S_l,m (m > 0 cosine, m < 0 sine type).
        real(c_double) function gaunt_real(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, &
            name='gaunt_real')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real
        real(c_float) function gaunt_real_f(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, &
            name='gaunt_real_f')
            import :: c_int, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_f
        real(c_long_double) function gaunt_real_l(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, &
            name='gaunt_real_l')
            import :: c_int, c_long_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_l
        real(c_double) function gaunt_real_cr(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, &
            name='gaunt_real_cr')
            import :: c_int, c_double
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_cr
        real(c_float) function gaunt_real_cr_f(tl1, tm1, tl2, tm2, tl3, tm3) bind(c, &
            name='gaunt_real_cr_f')
            import :: c_int, c_float
            integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
        end function gaunt_real_cr_f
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
    end interface
end module tavrel
