#pragma once

#include <cstdio>
#include <string>

namespace kelvanorix {

// The catalogue commands: a job file of many plugins' programs (catalogue/catalogueJob.h) cut
// into units of one program each, recorded shard by shard, each unit by a dump of its own run
// as a child of this program, so a plugin that brings its dump down costs that unit alone.
// Each answers the process's exit code and says what went wrong through userMessage.

// plan: how many recordings and units the job makes, and each of shards' share, on out.
int planCatalogue(const std::string& jobPath, int shards, std::FILE* out);

// run --shard K/N: records the units of shard K of N not complete yet, each into its plugin's
// folder under the output root. A unit is complete once its entry (its manifest lines) is
// written, after its files; one without is recorded again, whole. Ends with the shard's
// manifest, manifests/shard-K-of-N.jsonl. The files written are listed on out.
int runCatalogue(const std::string& jobPath, int shard, int shards, int jobs, std::FILE* out);

// merge: the manifest of the whole job, manifest.jsonl in the output root, in the job's order,
// once every unit is complete; its path on out.
int mergeCatalogue(const std::string& jobPath, std::FILE* out);

} // namespace kelvanorix
