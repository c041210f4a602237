#pragma once

#include "platform/hands/HandPose.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace sonotouch {

struct MotionFile;

/// The hands and keys of a run, whatever the file's form: a JSON motion held whole, or a CSV
/// motion read as the run goes. Main thread only. Sample and KeysDown are cheapest with times
/// and frames that never go back (as a run asks); going back is allowed and rereads a stream.
class MotionSource {
public:
    virtual ~MotionSource() = default;

    /// Seconds, above 0.
    virtual double duration() const = 0;
    /// The pose of hand `side` (0 left, 1 right) at `t` seconds (docs/motions.md "Sampling").
    /// IndexError for another side, std::invalid_argument for a NaN time; a stream that finds
    /// its file changed since it was checked throws InputError "<file>: changed during the run".
    virtual HandPose Sample(int side, double t) = 0;
    /// Keys pressed in frame `frame` at `fps`: events with (frame − 1)/fps < t ≤ frame/fps,
    /// frame 0 taking t ≤ 0.
    virtual std::set<std::string> KeysDown(int frame, double fps) = 0;
    /// One-line JSON of how `sonotouch import` made this motion; empty for other motions.
    virtual const std::string& importRecord() const = 0;
    /// SHA-256 of the file's bytes as they were read and checked, 64 lowercase hex digits
    /// (the run manifest's); empty for a motion made in memory.
    virtual const std::string& sha256() const = 0;
    /// A stream reads through what the run did not ask for, and every read of the file must
    /// have given the bytes checked at the start: InputError "<file>: changed during the run"
    /// otherwise. A motion held whole has nothing to compare.
    virtual void CheckUnchanged() = 0;
};

/// Opens a motion by its file name: ".csv" is the CSV form (checked whole first, then read as
/// the run goes), anything else the JSON form. InputError as LoadMotion; `namedBy` says where
/// the path came from ("--motion", "scenes/a.json: /motion").
std::unique_ptr<MotionSource> OpenMotion(const std::string& path, std::string_view namedBy);

/// A JSON motion already loaded, as a source.
std::unique_ptr<MotionSource> MotionSourceOf(MotionFile motion);

/// Whether `path` names a motion in the CSV form (by its extension, any case).
bool IsCsvMotionPath(std::string_view path);

} // namespace sonotouch
