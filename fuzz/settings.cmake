kestral_fuzz_target(settings SOURCES settings_fuzz.cpp LIBS kestral_fake)
