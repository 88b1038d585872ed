kestral_fuzz_target(help_file SOURCES help_file_fuzz.cpp LIBS kestral_fake)
