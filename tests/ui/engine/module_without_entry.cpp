// A module that loads but has no entry.
extern "C" int engine_test_not_an_entry() {
    return 0;
}
