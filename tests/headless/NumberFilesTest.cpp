// SPDX-License-Identifier: GPL-3.0-or-later
// The files of a list scan (--numbers) and checkpoints of chosen rows: the
// input is never one of the files a run writes, a list's checkpoint counts
// the input lines done and is checked as a range's is, and a checkpoint of
// rows that --lists or --format shape goes on to the bytes of one run.
// Every refused run leaves every file as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "headless/Checkpoint.h"
#include "headless/RunScan.h"
#include "headless/ScanFolder.h"

namespace {

namespace fs = std::filesystem;
using headlesstest::ReadWholeFile;
using headlesstest::Hex8;
using headlesstest::SetField;
using headlesstest::WriteFile;
using headlesstest::RunScan;
using headlesstest::RunShellLine;

/// `done`, the checkpoint of a finished run, moved back to `next` with
/// `kept` the rows before it.
std::string CheckpointAt(std::string done, const std::string& next, const std::string& kept) {
  SetField(done, "next", next);
  SetField(done, "length", std::to_string(kept.size()));
  SetField(done, "crc32", Hex8(headless::Crc32(kept)));
  return done;
}

class NumberFiles : public headlesstest::ScanFolder {};

TEST_F(NumberFiles, TheInputIsNeverAFileTheRunWrites) {
  const std::string program = CORVANIC_PROGRAM;
  const std::string in = path("in");
  struct Case {
    const char* name;
    std::function<void()> prepare;  ///< more files there before the run
    std::string line;               ///< the shell line run in the folder
    std::string message;            ///< part of what stderr says
  };
  const std::string scan = program + " scan ";
  const Case cases[] = {
      {"the rows", [] {}, scan + "--numbers=" + in + " --output=" + in, "name the same file"},
      {"the rows through a link", [&] { fs::create_symlink(in, path("link")); },
       scan + "--numbers=" + in + " --output=" + path("link"), "name the same file"},
      {"the rows as a hard link", [&] { fs::create_hard_link(in, path("hard")); },
       scan + "--numbers=" + in + " --output=" + path("hard"), "name the same file"},
      {"the rows spelled another way", [] {},
       scan + "--numbers=" + in + " --output=" + dir_ + "/./in", "name the same file"},
      {"the checkpoint", [] {},
       scan + "--numbers=" + in + " --output=" + path("rows") + " --checkpoint=" + in,
       "--checkpoint '" + in + "' and --numbers '" + in + "' name the same file"},
      {"the summary", [] {}, scan + "--numbers=" + in + " --summary=" + in,
       "--summary '" + in + "' and --numbers '" + in + "' name the same file"},
      {"stdin, and the rows", [] {}, scan + "--numbers=- --output=" + in + " < " + in,
       "--output '" + in + "' names the file stdin reads from"},
      {"stdin, and stdout appending to it", [] {}, scan + "--numbers=- < " + in + " >> " + in,
       "stdin and stdout are the same file"},
      {"stdin, and the summary", [] {}, scan + "--numbers=- --summary=" + in + " < " + in,
       "--summary '" + in + "' names the file stdin reads from"},
      {"an input that is missing, with rows there already",
       [&] { WriteFile(path("rows"), "keep\n"); },
       scan + "--numbers=" + path("missing") + " --output=" + path("rows") +
           " --summary=" + path("sum"),
       "cannot read the numbers '" + path("missing") + "': No such file"},
      {"an input that is a folder", [&] { WriteFile(path("rows"), "keep\n"); },
       scan + "--numbers=" + dir_ + " --output=" + path("rows"), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    WriteFile(in, "97\n561\n");
    c.prepare();
    const auto before = snapshot();
    const auto run = RunShellLine(c.line);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(NumberFiles, AListCheckpointCountsTheLinesDoneAndIsChecked) {
  // 40 lines: numbers, comments and blank lines; line 20 is a number.
  std::string lines;
  for (int i = 1; i <= 40; ++i) {
    lines += i % 7 == 0 ? "# note\n" : i % 9 == 0 ? "\n" : std::to_string(1000 + 37 * i) + "\n";
  }
  std::string first20;
  for (std::size_t at = 0, count = 0; count < 20; ++count) {
    const std::size_t end = lines.find('\n', at) + 1;
    first20 += lines.substr(at, end - at);
    at = end;
  }
  ASSERT_NE(first20.substr(first20.rfind('\n', first20.size() - 2) + 1), "\n");
  const std::string in = path("in"), rows = path("rows"), ckpt = path("c");
  WriteFile(path("first20"), first20);
  const std::string kept = RunScan({"--numbers=" + path("first20")}).out;
  WriteFile(in, lines);
  const std::string full = RunScan({"--numbers=" + in}).out;
  ASSERT_EQ(full.substr(0, kept.size()), kept);
  const std::vector<std::string> args = {"--numbers=" + in, "--output=" + rows,
                                         "--checkpoint=" + ckpt};
  ASSERT_EQ(RunScan(args).status, 0);
  const std::string done = ReadWholeFile(ckpt);
  EXPECT_NE(done.find("\nnext 40\n"), std::string::npos) << done;
  const std::string at20 = CheckpointAt(done, "20", kept);
  const std::string tail = full.substr(kept.size(), 200);

  // The rows end with line 20's verdict, not with its finishing row.
  const std::string upToVerdict = kept.substr(0, kept.rfind('\n', kept.size() - 2) + 1);
  ASSERT_EQ(upToVerdict.substr(upToVerdict.rfind('\n', upToVerdict.size() - 2) + 1, 8),
            "verdict\t");
  struct Damage {
    const char* name;
    std::function<void(std::string& checkpoint, std::string& rows)> damage;
  };
  const Damage cases[] = {
      {"next with a leading zero", [](std::string& c, std::string&) { SetField(c, "next", "020"); }},
      {"next with a sign", [](std::string& c, std::string&) { SetField(c, "next", "+20"); }},
      {"next below zero", [](std::string& c, std::string&) { SetField(c, "next", "-1"); }},
      {"next not a count", [](std::string& c, std::string&) { SetField(c, "next", "2x0"); }},
      {"no line done, rows recorded", [](std::string& c, std::string&) { SetField(c, "next", "0"); }},
      {"length ten bytes more",
       [&](std::string& c, std::string&) { SetField(c, "length", std::to_string(kept.size() + 10)); }},
      {"rows edited before the length",
       [](std::string&, std::string& r) { r[10] = r[10] == '1' ? '2' : '1'; }},
      {"rows that end inside a line's rows",
       [&](std::string& c, std::string&) { c = CheckpointAt(c, "20", upToVerdict); }},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::string checkpoint = at20;
    std::string bytes = kept + tail;
    c.damage(checkpoint, bytes);
    WriteFile(ckpt, checkpoint);
    WriteFile(rows, bytes);
    const auto run = RunScan(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(ReadWholeFile(rows), bytes);
    EXPECT_EQ(ReadWholeFile(ckpt), checkpoint);
  }

  // More lines done than the input holds: not this input's checkpoint. The
  // run ends before its first row and keeps the checkpoint and its rows.
  std::string tooFar = at20;
  SetField(tooFar, "next", "1000");
  WriteFile(ckpt, tooFar);
  WriteFile(rows, kept + tail);
  const auto shortInput = RunScan(args);
  EXPECT_EQ(shortInput.status, 1);
  EXPECT_NE(shortInput.err.find("the numbers end after line 40, before the 1000 lines"),
            std::string::npos)
      << shortInput.err;
  EXPECT_EQ(ReadWholeFile(ckpt), tooFar);
  EXPECT_EQ(ReadWholeFile(rows), kept);

  // The checkpoint the damage started from goes on after line 20.
  WriteFile(ckpt, at20);
  WriteFile(rows, kept + tail);
  const auto sound = RunScan(args);
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_TRUE(ReadWholeFile(rows) == full);
}

TEST_F(NumberFiles, ACheckpointOfChosenRowsGoesOnToTheBytesOfOneRun) {
  // Rows whose last before the resume point is no TSV primes or composites
  // row of the number before it: the check follows the rows chosen.
  const std::vector<std::vector<std::string>> optionSets = {
      {"--lists=pseudoprimes"},
      {"--lists=primes"},
      {"--format=jsonl"},
      {"--format=jsonl", "--lists=composites,verdict"},
  };
  const std::string rows = path("rows"), ckpt = path("c");
  for (const auto& options : optionSets) {
    SCOPED_TRACE(options.back());
    auto with = [&](std::vector<std::string> more) {
      more.insert(more.begin(), options.begin(), options.end());
      return more;
    };
    const std::string kept = RunScan(with({"--jobs=1", "1", "1400"})).out;
    const std::string full = RunScan(with({"--jobs=1", "1", "3000"})).out;
    ASSERT_EQ(full.substr(0, kept.size()), kept);
    const auto args = with({"--output=" + rows, "--checkpoint=" + ckpt, "1", "3000"});
    fs::remove(rows);
    fs::remove(ckpt);
    ASSERT_EQ(RunScan(args).status, 0);
    const std::string done = ReadWholeFile(ckpt);
    const std::string tail = full.substr(kept.size(), 3000);

    WriteFile(ckpt, CheckpointAt(done, "1401", kept));
    WriteFile(rows, kept + tail);
    const auto run = RunScan(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadWholeFile(rows) == full);

    // Where every number ends in a finishing row, it must be the one of the
    // number before the resume point.
    if (options.size() == 1 && options[0] == "--format=jsonl") {
      const std::string wrong = CheckpointAt(done, "1402", kept);
      WriteFile(ckpt, wrong);
      WriteFile(rows, kept + tail);
      const auto refused = RunScan(args);
      EXPECT_EQ(refused.status, 2) << refused.err;
      EXPECT_NE(refused.err.find("do not end with the row of 1401"), std::string::npos)
          << refused.err;
      EXPECT_EQ(ReadWholeFile(rows), kept + tail);
    }
  }
}

}  // namespace
