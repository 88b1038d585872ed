kestral_fuzz_target(pick_list SOURCES pick_list_fuzz.cpp LIBS kestral_fake)
