// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/show/music.h"

#include "platform.h"
#include "trace.h"

namespace amor::show {

namespace {

const char kOwnName[] = "amor";

void TraceFile(Trace *trace, const char *action, const std::string &name, long long bytes = -1)
{
    if (!trace)
        return;
    TraceFields f{{"action", action}, {"name", name}};
    if (bytes >= 0)
        f.emplace_back("bytes", bytes);
    trace->event("file", std::move(f));
}

} // namespace

MusicPlan ChooseMusic(Platform &platform, const std::string &embedded, Trace *trace)
{
    MusicPlan plan;
    for (const char *name : {"music", "music.mp3"}) {
        if (platform.entryExists(name)) {
            plan.playFile = name;
            plan.userMusic = true;
            return plan;
        }
    }

    const bool present = platform.entryExists(kOwnName);
    if (!present || platform.regularFileHolds(kOwnName, embedded)) {
        // Absent, or a copy an interrupted run left behind (a regular file, never a
        // link): ours to (re)write.
        if (platform.writeFile(kOwnName, embedded)) {
            plan.playFile = kOwnName;
            plan.ownAmor = true;
            TraceFile(trace, "write", kOwnName, (long long)embedded.size());
            return plan;
        }
        if (present) {
            plan.playFile = kOwnName;
            plan.ownAmor = true; // the identical leftover stays ours and plays
            return plan;
        }
        // The show's folder cannot be written (read-only media, no permission):
        // the music still plays, from a private copy.
    }

    // Someone else's "amor", or no way to write ours: keep the folder untouched
    // and play a private copy.
    const std::string copy = platform.writePrivateFile(embedded);
    if (!copy.empty()) {
        plan.privateCopy = copy;
        plan.playFile = copy;
        plan.inRunFolder = false;
        TraceFile(trace, "write", copy, (long long)embedded.size());
    }
    return plan;
}

void ReleaseMusic(Platform &platform, const MusicPlan &plan, const std::string &embedded, Trace *trace)
{
    if (plan.ownAmor && platform.regularFileHolds(kOwnName, embedded) && platform.removeFile(kOwnName))
        TraceFile(trace, "delete", kOwnName);
    if (!plan.privateCopy.empty() && platform.removePrivateFile(plan.privateCopy))
        TraceFile(trace, "delete", plan.privateCopy);
}

} // namespace amor::show
