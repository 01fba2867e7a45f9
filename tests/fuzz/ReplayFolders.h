#pragma once

// Where a fuzz target's replay test finds its inputs: the seed corpus and the kept regression
// cases. Defined per target, so that the replay itself is compiled once for all of them.
extern const char* const kFuzzCorpus;
extern const char* const kFuzzRegressions;
