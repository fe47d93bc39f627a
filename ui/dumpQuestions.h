#pragma once

#include "dump/writerRecord.h"

#include <QString>

#include <string>
#include <vector>

namespace kelvanorix {

// The questions the window asks around a dump, as text: the tests read them as the user does.

// Before a dump replaces files: which of them are there (paths in folder; the first few named,
// the rest counted), and which of those another dump or no dump of ours made (others), whose
// instruments would be left without them ("... Another dump wrote "Pad.sfz" (amsynth,
// program 2834: Tubular Pad). Replace them?").
QString replaceQuestion(const std::vector<std::string>& existing,
                        const std::vector<writerRecord::otherFile>& others,
                        const std::string& folder);

// After a dump was stopped with made of its planned recordings finished: whether to write the
// instrument from them.
QString finishQuestion(std::size_t made, std::size_t planned);
// Before a dump whose folder holds made of its planned recordings, finished by a dump of the
// same settings that was stopped: whether to record only the rest.
QString resumeQuestion(std::size_t made, std::size_t planned, const std::string& folder);

} // namespace kelvanorix
