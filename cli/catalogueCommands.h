#pragma once

#include <cstdio>
#include <string>

namespace kelvanorix {

// The catalogue commands: a job file of many plugins' programs (catalogue/catalogueJob.h) cut
// into units of one program each, recorded shard by shard, each unit by a dump of its own run
// as a child of this program, so a plugin that brings its dump down costs that unit alone.
// Each answers the process's exit code and says what went wrong through userMessage.

// plan: how many recordings and units the job makes, and each of shards' share, on out. Freezes
// the plan in the output root (catalogue/cataloguePlan.h) when it has none; refuses a job that
// differs from its frozen plan, unless replace, which freezes the job as it is now: units whose
// fingerprints change are recorded again.
int planCatalogue(const std::string& jobPath, int shards, bool replace, std::FILE* out);

// run --shard K/N: records the units of shard K of N of the frozen plan (frozen now when there
// is none) not complete yet, each into its plugin's folder under the output root. A unit is
// complete once its entry is written, after its files and checked against the plan; one
// without is recorded again, whole. A unit another run has claimed is left to it and taken
// once that run lets it go. Ends with the shard's manifest, manifests/shard-K-of-N.jsonl. The
// files written are listed on out.
int runCatalogue(const std::string& jobPath, int shard, int shards, int jobs, std::FILE* out);

// merge: the manifest of the whole job, manifest.jsonl in the output root, in the job's order,
// once every unit of its frozen plan is complete; its path on out. With partial, the manifest
// of the units complete and failures.jsonl of those not, with why, and a failure.
int mergeCatalogue(const std::string& jobPath, bool partial, std::FILE* out);

} // namespace kelvanorix
