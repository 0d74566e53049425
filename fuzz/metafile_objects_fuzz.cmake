set(FUZZ_LIBS imaging toolkit)
