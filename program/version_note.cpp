// The program's file version, built into the executable as its version note (ui/version_note.h),
// from which the About box reads it back.
#include "ui/version_note.h"

namespace {

[[gnu::used, gnu::section(".note.velkaro.version")]] constexpr auto kVersionNote =
    velkaro::ui::MakeVersionNote(VELKARO_VERSION);

}  // namespace
