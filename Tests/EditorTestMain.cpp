// The test programs that open windows start here instead of TestMain.cpp.
// They run only on a display of their own, which Display/run_on_own_display.sh
// starts (CTest runs them through it): never on the desktop of whoever runs
// them, where a test window would take the keyboard focus, and never on JUCE's
// fallback of display :0 when none is set. Anywhere else they are skipped with
// exit status 77, which CTest counts as a skip. Under CI (CI=true) a test that
// skips itself inside the program fails the run: there every one must run.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
juce::String environment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto ownDisplay = environment ("SPINDREL_OWN_DISPLAY");
    if (! GTEST_FLAG_GET (list_tests) && (ownDisplay.isEmpty() || ownDisplay != environment ("DISPLAY")))
    {
        std::cout << "SKIPPED: these tests open windows, and run only on a display of their own: "
                     "run them with ctest, or as Tests/Display/run_on_own_display.sh "
                  << argv[0] << std::endl;
        return 77;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();

    const auto skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
    if (result == 0 && skipped > 0 && environment ("CI") == "true")
    {
        std::cout << "FAILED: " << skipped << " test(s) skipped themselves, and under CI every test must run" << std::endl;
        return 1;
    }

    return result;
}
