# Thread clean-up must hand back everything a thread's scratch record and
# factorial cache took; valgrind sees what the allocator alone cannot.
# Sanitized binaries carry their own allocator, which valgrind cannot follow.
find_program(VALGRIND valgrind)
if(VALGRIND AND NOT TAVREL_SANITIZE)
    add_test(NAME scratch_cleanup_no_leak
        COMMAND ${VALGRIND} --leak-check=full --error-exitcode=1
                --errors-for-leak-kinds=definite,indirect,possible
                $<TARGET_FILE:scratch_test> --gtest_filter=ScratchLeak.*
    )
endif()
