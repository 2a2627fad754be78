#pragma once
// Host types that appear in interface signatures but are never touched by the
// plug-in.

namespace qvcip {

class CameraPtzManager;
class CameraMotionDataProvider;
class CameraRelayIOManager;
class DtsArchiveReader;
struct ArchiveSearchOptions;
class TimePeriods;
class Picture;
struct AudioFormat;

enum CompressionType : int {};
enum PixelFormat : int {};

} // namespace qvcip
