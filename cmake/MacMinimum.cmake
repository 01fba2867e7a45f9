# The oldest macOS a plugin's manifest promises, and a Mac build's default deployment target.
set(CORVANE_MACOS_MINIMUM 10.15)
