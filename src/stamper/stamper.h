// The ZIP comment stamper: writes a comment text into archives, or strips their comments, by
// finding each archive's end-of-central-directory record and rewriting the archive safely.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int StampBlockSize = 4096;
constexpr int CommentLimit = 2048;
constexpr int EndRecordFixedBytes = 20;   // signature and the 16 bytes copied unchanged

extern const uint8_t EndRecordSignature[4];   // 50 4B 05 06
extern uint8_t CommentText[CommentLimit];
extern uint16_t CommentLength;
extern bool BatchRun;
// Benchmark option only: leaves out the flushes to stable storage.
extern bool StampDurable;

// target is one archive name in ZipTargetDir or the literal "list" (TaggedFiles); mode '1' stamps
// the comment file's text, '2' strips the comments.
void StampStripArchives(const std::string& target, char mode);
// Fills CommentText and CommentLength from CommentFilePath; false when it could not be read.
bool ReadCommentFile();

enum class StampOutcome { Rewritten, NotFound, NoRoom, DiskError };
// One archive of ZipTargetDir, with the run's comment; the outcome is shown on the screen.
StampOutcome RewriteArchiveComment(const std::string& name);

// The backward scan for the signature over held bytes [0, end): the offset of the occurrence
// nearest the end, or -1.
int64_t FindSignatureBackward(const uint8_t* held, size_t end);
// True when bytes holds the signature anywhere.
bool HoldsSignature(const uint8_t* bytes, size_t length);
