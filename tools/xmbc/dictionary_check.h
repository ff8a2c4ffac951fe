#pragma once
// The compiler's check of a merged document: a container database is built from it the way a
// program builds its own, with every calculated kind registered, so that an unknown word, a bad
// calculated kind, a bad lookup or a fixed row that does not convert fails the build with the
// file, the element and the reason.

#include "metadata_compiler.h"

#include <functional>

class TbuDatabase;

// RegisterMore registers the kinds a program adds of its own after the standard ones.
TMetadataStep DictionaryCheckStep(std::function<void(TbuDatabase *)> RegisterMore = {});
