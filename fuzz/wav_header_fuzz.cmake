set(FUZZ_LIBS music_mci)
