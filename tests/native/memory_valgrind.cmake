# Thread clean-up must hand back everything: the allocator statistics of
# MemoryLeak see bytes, valgrind sees every block and where it came from.
# Sanitized binaries carry their own allocator, which valgrind cannot follow.
find_program(VALGRIND valgrind)
if(VALGRIND AND NOT TAVREL_SANITIZE AND TARGET memory_test)
    add_test(NAME memory_cleanup_no_leak
        COMMAND ${VALGRIND} --leak-check=full --error-exitcode=1
                --errors-for-leak-kinds=definite,indirect,possible
                $<TARGET_FILE:memory_test>
                --gtest_filter=MemoryLeak.ThreadCleanupHandsBackEverything
    )
endif()
