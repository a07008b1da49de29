! The Fortran module against known exact values (checked with SymPy's exact
! symbols), in each precision and both roundings.  Stops with a non-zero code
! on a wrong one.
program fortran_test
    use, intrinsic :: iso_c_binding, only: c_int, c_long, c_size_t, c_float, c_double, &
        c_long_double, c_double_complex, c_char, c_f_pointer, c_int32_t, c_int64_t
    use tavrel
    implicit none
    real(c_double), parameter :: pi = 3.14159265358979323846264338327950288_c_double
    complex(c_double_complex) :: u(-1:1, -1:1)
    integer :: failures = 0
    ! Two 3j tuples, (1/2 1/2 1; 1/2 -1/2 0) and (1 1 2; 1 -1 0), then one
    ! beyond the prime table.
    integer(c_int) :: args(6, 3) = reshape([1, 1, 2, 1, -1, 0, 2, 2, 4, 2, -2, 0, &
        20020, 20020, 0, 0, 0, 0], [6, 3])
    real(c_double) :: out(3), block(0:2, 0:1, 0:1), real_block(0:0, 0:2, 0:2)
    real(c_float) :: out_f(2)
    real(c_long_double) :: out_l(2)
    integer(c_size_t) :: first_bad
    type(tavrel_exact_t) :: x
    integer(c_int64_t), pointer :: words(:)
    character(kind=c_char) :: message(200)
    character(len=200) :: text
    real(c_double) :: row(8)
    real(c_float) :: row_f(8)
    integer(c_long) :: length
    integer(c_int) :: first
    integer :: a, b, c, k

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

    ! The batches: each value the scalar function's, in every precision and
    ! both roundings; the first tuple beyond the table, with nothing written.
    call check_int('batch', tavrel_wigner3j_batch(args, 2_c_size_t, out, 1, first_bad), 0)
    call check_same('batch', out(1), wigner3j(1, 1, 2, 1, -1, 0))
    call check_same('batch 2', out(2), wigner3j(2, 2, 4, 2, -2, 0))
    call check('batch known', out(1), 1 / sqrt(6.0_c_double))
    call check_int('batch_cr_f', tavrel_wigner3j_batch_cr_f(args, 2_c_size_t, out_f, 0, &
        first_bad), 0)
    call check_exact('batch_cr_f', same_f(out_f(2), wigner3j_cr_f(2, 2, 4, 2, -2, 0)))
    call check_int('batch_l', tavrel_wigner3j_batch_l(args, 2_c_size_t, out_l, 2, first_bad), 0)
    call check_exact('batch_l', same_l(out_l(1), wigner3j_l(1, 1, 2, 1, -1, 0)))
    out = -7
    call check_int('batch limit', tavrel_wigner3j_batch(args, 3_c_size_t, out, 1, first_bad), &
        TAVREL_LIMIT_FACTORIAL)
    call check_int('first bad', int(first_bad), 2)
    call check_exact('nothing written', all(same_d(out, -7.0_c_double)))
    call check_int('batch invalid', tavrel_wigner3j_batch(args, 2_c_size_t, out, -1, &
        first_bad), TAVREL_BATCH_INVALID)
    a = int(tavrel_limit_message(TAVREL_LIMIT_FACTORIAL, message, size(message, kind=c_size_t)))
    text = transfer(message(1:a), text(1:a))
    call check_exact('limit message', text(1:a) == 'tavrel: angular momenta too large: the ' // &
        'evaluation needs factorials above MAX_FACTORIAL_ARG=20020, the limit of the prime table')

    ! The exact value of (1/2 1/2 1; 1/2 -1/2 0): sqrt(1/6), rounded as the
    ! coefficient is.
    call tavrel_exact_init(x)
    call wigner3j_exact(1, 1, 2, 1, -1, 0, x)
    call check_same('exact', tavrel_exact_to_double(x), wigner3j(1, 1, 2, 1, -1, 0))
    call check_exact('exact_f', same_f(tavrel_exact_to_float(x), wigner3j_f(1, 1, 2, 1, -1, 0)))
    call check_exact('exact_l', same_l(tavrel_exact_to_long_double(x), &
        wigner3j_l(1, 1, 2, 1, -1, 0)))
    call check_int('exact sign', x%sum_sign * x%phase, 1)
    call check_int('exact sqrt_num len', int(x%sqrt_num%len), 1)
    call check_int('exact sqrt_den len', int(x%sqrt_den%len), 1)
    call c_f_pointer(x%sqrt_num%words, words, [x%sqrt_num%len])
    a = int(words(1))
    call c_f_pointer(x%sqrt_den%words, words, [x%sqrt_den%len])
    call check_int('exact sqrt_num * sqrt_den', a * int(words(1)), 6)
    call wigner9j_exact(1, 1, 1, 1, 1, 1, 1, 1, 1, x)
    call check_int('exact zero', x%is_zero, 1)
    call tavrel_exact_free(x)

    ! The threaded 9j: one thread's bits and exact fields.
    call check_same('9j threads', wigner9j_threads(40, 40, 40, 40, 40, 40, 40, 40, 40, 3), &
        wigner9j(40, 40, 40, 40, 40, 40, 40, 40, 40))
    call check_exact('9j cr threads f', same_f(wigner9j_cr_threads_f(40, 40, 40, 40, 40, 40, &
        40, 40, 40, 3), wigner9j_cr_f(40, 40, 40, 40, 40, 40, 40, 40, 40)))
    call tavrel_exact_init(x)
    call wigner9j_exact_threads(1, 1, 2, 1, 1, 2, 2, 2, 0, 2, x)
    call check('9j exact threads', tavrel_exact_to_double(x), -1 / 18.0_c_double)
    call tavrel_exact_free(x)
    ! Bounds of the factorials needed: (j1 + j2 + j3 + 1)! for the 3j, that of
    ! a triad of three 1s for the 9j.
    call check_exact('3j max factorial', wigner3j_max_factorial(4, 4, 4, 0, 0, 0) >= 7)
    call check_exact('9j max factorial', wigner9j_max_factorial(2, 2, 2, 2, 2, 2, 2, 2, 2) >= 4)

    ! The block of (1/2 1/2 1): block(c, b, a) is the element of m1 = a - 1/2,
    ! m2 = b - 1/2, m3 = c - 1.
    call check_int('block', tavrel_wigner3j_block(1, 1, 2, block), 0)
    call check('block known', block(1, 0, 1), 1 / sqrt(6.0_c_double))
    do a = 0, 1
        do b = 0, 1
            do c = 0, 2
                call check_same('block element', block(c, b, a), &
                    wigner3j(1, 1, 2, 2 * a - 1, 2 * b - 1, 2 * c - 2))
            end do
        end do
    end do
    ! (1 1 0) in the real basis: -delta_ab / sqrt(3).
    call check_int('block 110', tavrel_wigner3j_block(2, 2, 0, real_block), 0)
    call check_int('to real', tavrel_wigner3j_block_to_real(2, 2, 0, real_block), 0)
    do a = 0, 2
        do b = 0, 2
            if (a == b) then
                call check('real block diagonal', real_block(0, b, a), -1 / sqrt(3.0_c_double))
            else
                call check('real block off the diagonal', abs(real_block(0, b, a)) + 1, &
                    1.0_c_double)
            end if
        end do
    end do
    call check_int('to real of half-integers', tavrel_wigner3j_block_to_real(1, 1, 2, block), &
        TAVREL_BATCH_INVALID)

    ! The rows: out(k) the element at the doubled first + 2(k - 1), the
    ! correctly rounded ones the scalar _cr functions' bits, the others
    ! within one unit of them.  {j1 3/2 2; 5/2 3/2 2} for j1 = 1/2 .. 7/2:
    length = tavrel_wigner6j_row_cr(3, 4, 5, 3, 4, row, 8_c_size_t, first)
    call check_int('6j row length', int(length), 4)
    call check_int('6j row first', first, 1)
    do k = 1, 4
        call check_same('6j row_cr', row(k), wigner6j_cr(first + 2 * (k - 1), 3, 4, 5, 3, 4))
    end do
    call check_int('6j row_f', int(tavrel_wigner6j_row_f(3, 4, 5, 3, 4, row_f, 8_c_size_t, &
        first)), 4)
    do k = 1, 4
        call check_near_f('6j row_f', row_f(k), wigner6j_cr_f(first + 2 * (k - 1), 3, 4, 5, 3, 4))
    end do
    ! gaunt(2, 1, 3, -2, l3, 1) for l3 = 1 .. 5, of which a buffer of 2 gets
    ! the first two.
    length = tavrel_gaunt_row_cr_f(4, 2, 6, -4, row_f, 8_c_size_t, first)
    call check_int('gaunt row length', int(length), 5)
    call check_int('gaunt row first', first, 2)
    do k = 1, 5
        call check_exact('gaunt row_cr_f', same_f(row_f(k), gaunt_cr_f(4, 2, 6, -4, &
            first + 2 * (k - 1), 2)))
    end do
    row = -7
    call check_int('gaunt row of 2', int(tavrel_gaunt_row(4, 2, 6, -4, row, 2_c_size_t, first)), 5)
    do k = 1, 2
        call check_near('gaunt row', row(k), gaunt_cr(4, 2, 6, -4, first + 2 * (k - 1), 2))
    end do
    call check_exact('gaunt row of 2 writes 2', same_d(row(3), -7.0_c_double))
    ! gaunt_real(2, -1, 3, -2, l3, 3) for l3 = 3 .. 5.
    length = tavrel_gaunt_real_row_cr(4, -2, 6, -4, 6, row, 8_c_size_t, first)
    call check_int('real gaunt row length', int(length), 3)
    call check_int('real gaunt row first', first, 6)
    do k = 1, 3
        call check_same('real gaunt row_cr', row(k), gaunt_real_cr(4, -2, 6, -4, &
            first + 2 * (k - 1), 6))
    end do
    call check_int('real gaunt row', int(tavrel_gaunt_real_row(4, -2, 6, -4, 6, row, &
        8_c_size_t, first)), 3)
    do k = 1, 3
        call check_near('real gaunt row', row(k), gaunt_real_cr(4, -2, 6, -4, &
            first + 2 * (k - 1), 6))
    end do
    call check_int('6j row beyond the table', int(tavrel_wigner6j_row(24000, 24000, 2, 24000, &
        24000, row, 8_c_size_t, first)), -TAVREL_LIMIT_FACTORIAL)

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

    subroutine check_same(what, got, want)
        character(*), intent(in) :: what
        real(c_double), intent(in) :: got, want
        if (.not. same_d(got, want)) call fail(what, got, want)
    end subroutine check_same

    ! got within one unit of the correctly rounded want.
    subroutine check_near(what, got, want)
        character(*), intent(in) :: what
        real(c_double), intent(in) :: got, want
        if (abs(got - want) > spacing(want)) call fail(what, got, want)
    end subroutine check_near

    subroutine check_near_f(what, got, want)
        character(*), intent(in) :: what
        real(c_float), intent(in) :: got, want
        if (abs(got - want) > spacing(want)) &
            call fail(what, real(got, c_double), real(want, c_double))
    end subroutine check_near_f

    ! The same value bits; a long double's are its value, its padding aside.
    elemental logical function same_d(a, b)
        real(c_double), intent(in) :: a, b
        same_d = transfer(a, 0_c_int64_t) == transfer(b, 0_c_int64_t)
    end function same_d

    elemental logical function same_f(a, b)
        real(c_float), intent(in) :: a, b
        same_f = transfer(a, 0_c_int32_t) == transfer(b, 0_c_int32_t)
    end function same_f

    elemental logical function same_l(a, b)
        real(c_long_double), intent(in) :: a, b
        same_l = .not. (abs(a - b) > 0) .and. (sign(1.0_c_long_double, a) > 0 .eqv. &
            sign(1.0_c_long_double, b) > 0)
    end function same_l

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
