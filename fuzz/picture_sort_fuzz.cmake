set(FUZZ_LIBS pictures toolkit)
