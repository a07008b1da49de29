! The Fortran module against known exact values (checked with SymPy's exact
! symbols), in each precision and both roundings.  Stops with a non-zero code
! on a wrong one.
program fortran_test
    use, intrinsic :: iso_c_binding, only: c_float, c_double, c_long_double, c_double_complex
    use tavrel
    implicit none
    real(c_double), parameter :: pi = 3.14159265358979323846264338327950288_c_double
    complex(c_double_complex) :: u(-1:1, -1:1)
    integer :: failures = 0

    ! (1/2 1/2 1; 1/2 -1/2 0) = 1/sqrt(6), in all three precisions.
    call check('wigner3j', wigner3j(1, 1, 2, 1, -1, 0), 1 / sqrt(6.0_c_double))
    call check_f('wigner3j_f', wigner3j_f(1, 1, 2, 1, -1, 0), 1 / sqrt(6.0_c_float))
    call check_l('wigner3j_l', wigner3j_l(1, 1, 2, 1, -1, 0), 1 / sqrt(6.0_c_long_double))
    ! {1 1 1; 1 1 1} = 1/6.
    call check('wigner6j', wigner6j(2, 2, 2, 2, 2, 2), 1 / 6.0_c_double)
    call check_l('wigner6j_l', wigner6j_l(2, 2, 2, 2, 2, 2), 1 / 6.0_c_long_double)
    ! {1/2 1/2 1; 1/2 1/2 1; 1 1 0} = -1/18, and X = sqrt(3^4) times it.
    call check('wigner9j', wigner9j(1, 1, 2, 1, 1, 2, 2, 2, 0), -1 / 18.0_c_double)
    call check_f('fano_x_f', fano_x_f(1, 1, 2, 1, 1, 2, 2, 2, 0), -0.5_c_float)
    ! <1/2 1/2; 1/2 -1/2 | 1 0> = 1/sqrt(2); W(1 1 1 1; 1 1) = 1/6.
    call check('clebsch_gordan', clebsch_gordan(1, 1, 1, -1, 2, 0), sqrt(0.5_c_double))
    call check('racah_w', racah_w(2, 2, 2, 2, 2, 2), 1 / 6.0_c_double)
    ! Gaunt (1 0; 1 0; 2 0) = 1/sqrt(5 pi); real (1 1; 1 1; 2 2) = sqrt(15)/(10 sqrt(pi)).
    call check('gaunt', gaunt(2, 0, 2, 0, 4, 0), 1 / sqrt(5 * pi))
    call check('gaunt_real', gaunt_real(2, 2, 2, 2, 4, 4), sqrt(15.0_c_double) / (10 * sqrt(pi)))
    ! Correctly rounded, so equal to 1/6, -1/18 and sqrt(1/2), each one IEEE
    ! operation.
    call check_exact('wigner6j_cr', abs(wigner6j_cr(2, 2, 2, 2, 2, 2) - 1 / 6.0_c_double) <= 0)
    call check_exact('wigner6j_cr_l', &
        abs(wigner6j_cr_l(2, 2, 2, 2, 2, 2) - 1 / 6.0_c_long_double) <= 0)
    call check_exact('wigner9j_cr_f', &
        abs(wigner9j_cr_f(1, 1, 2, 1, 1, 2, 2, 2, 0) + 1 / 18.0_c_float) <= 0)
    call check_exact('clebsch_gordan_cr', &
        abs(clebsch_gordan_cr(1, 1, 1, -1, 2, 0) - sqrt(0.5_c_double)) <= 0)
    ! A selection rule broken is zero.
    call check('wigner3j zero', wigner3j(2, 2, 6, 0, 0, 0), 0.0_c_double)

    ! The limit tests: j1 + j2 + j3 + 1 = 20021 needs a factorial beyond the
    ! table; a Gaunt 2l + 1 = 20013 a factor beyond it.
    call check_int('max factorial', tavrel_max_factorial_arg(), 20020)
    call check_int('3j limit', wigner3j_exceeds_limits(13348, 13346, 13346, 0, 0, 0), &
        TAVREL_LIMIT_FACTORIAL)
    call check_int('3j in limits', wigner3j_exceeds_limits(13346, 13346, 13346, 0, 0, 0), 0)
    call check_int('gaunt limit', gaunt_exceeds_limits(20012, 0, 20012, 0, 0, 0), &
        TAVREL_LIMIT_PRIME)

    ! u(mr, mc): S_1,-1 = i (Y_1^-1 + Y_1^1)/sqrt(2), S_1,1 = (Y_1^-1 - Y_1^1)/sqrt(2).
    call tavrel_real_ylm_in_complex_ylm(1, u)
    call check('u(-1,-1) imag', aimag(u(-1, -1)), sqrt(0.5_c_double))
    call check('u(-1,1) imag', aimag(u(-1, 1)), sqrt(0.5_c_double))
    call check('u(0,0)', real(u(0, 0), c_double), 1.0_c_double)
    call check('u(1,-1)', real(u(1, -1), c_double), sqrt(0.5_c_double))
    call check('u(1,1)', real(u(1, 1), c_double), -sqrt(0.5_c_double))
    call check('u(1,0)', abs(u(1, 0)), 0.0_c_double)

    if (failures > 0) then
        print '(i0, a)', failures, ' Fortran checks failed'
        stop 1
    end if
    print '(a)', 'Fortran module ok'

contains

    subroutine check(what, got, want)
        character(*), intent(in) :: what
        real(c_double), intent(in) :: got, want
        if (abs(got - want) > 4 * epsilon(want) * abs(want)) call fail(what, got, want)
    end subroutine check

    subroutine check_f(what, got, want)
        character(*), intent(in) :: what
        real(c_float), intent(in) :: got, want
        if (abs(got - want) > 4 * epsilon(want) * abs(want)) &
            call fail(what, real(got, c_double), real(want, c_double))
    end subroutine check_f

    subroutine check_l(what, got, want)
        character(*), intent(in) :: what
        real(c_long_double), intent(in) :: got, want
        if (abs(got - want) > 4 * epsilon(want) * abs(want)) &
            call fail(what, real(got, c_double), real(want, c_double))
    end subroutine check_l

    subroutine check_exact(what, equal)
        character(*), intent(in) :: what
        logical, intent(in) :: equal
        if (.not. equal) then
            print '(a, a)', what, ': not the correctly rounded value'
            failures = failures + 1
        end if
    end subroutine check_exact

    subroutine check_int(what, got, want)
        character(*), intent(in) :: what
        integer, intent(in) :: got, want
        if (got /= want) then
            print '(a, a, i0, a, i0)', what, ': got ', got, ', want ', want
            failures = failures + 1
        end if
    end subroutine check_int

    subroutine fail(what, got, want)
        character(*), intent(in) :: what
        real(c_double), intent(in) :: got, want
        print '(a, a, es25.17, a, es25.17)', what, ': got ', got, ', want ', want
        failures = failures + 1
    end subroutine fail

end program fortran_test
