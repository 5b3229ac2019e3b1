// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the rows (--lists) and their form (--format=jsonl): the rows kept
// are exactly those of the full output, on one worker and on several, the
// summary still counts every row, and every JSON line and string reads back
// with a JSON reader (python3's json module).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless/Json.h"
#include "headless/RunScan.h"

namespace {

using headlesstest::ReadWholeFile;
using headlesstest::RunCommand;
using headlesstest::RunScan;

/// The rows of `tsv` whose list is one of `lists`, in order.
std::string Keep(const std::string& tsv, const std::vector<std::string>& lists) {
  std::istringstream in(tsv);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    const std::string list = line.substr(0, line.find('\t'));
    for (const std::string& wanted : lists) {
      if (list == wanted) kept += line + "\n";
    }
  }
  return kept;
}

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("corvanic-lists-" + std::to_string(getpid()) + "-" + name))
      .string();
}

/// Runs python3 with `script` on the file `input`; its stdout.
std::string Python(const std::string& script, const std::string& input) {
  const auto run = RunCommand({"/usr/bin/python3", "-c", script, input});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// Option sets whose full output holds rows of every list (ignored and
// pseudoprimes from a Root window around the number itself, resistant ones
// from a single Fermat base).
const std::vector<std::string> kIgnoredAndPseudo = {"--root", "--exp=1", "--window=.9-1.1",
                                                   "--no-logb", "--certify", "20", "60"};
const std::vector<std::string> kResistant = {"--bases=1", "--certify", "1", "3000"};

TEST(Lists, WriteOnlyTheChosenRowsOfTheFullOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> range;
    std::string lists;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"primes alone", kResistant, "primes", {"primes"}},
      {"two lists, either order", kResistant, "resistant,composites", {"composites", "resistant"}},
      {"the lists a number ends in", kIgnoredAndPseudo, "ignored,pseudoprimes",
       {"ignored", "pseudoprimes"}},
      {"a name twice", kIgnoredAndPseudo, "ignored,ignored", {"ignored"}},
      {"every list", kIgnoredAndPseudo, "verdict,pseudoprimes,resistant,ignored,composites,primes",
       {"primes", "composites", "ignored", "resistant", "pseudoprimes", "verdict"}},
      {"the verdict of a single number", {"97"}, "verdict", {"verdict"}},
      {"a single number without its verdict", {"561"}, "composites", {"composites"}},
      {"no verdict in a range", kResistant, "verdict", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto full = RunScan([&] {
      std::vector<std::string> args = {"--jobs=1"};
      args.insert(args.end(), c.range.begin(), c.range.end());
      return args;
    }());
    ASSERT_EQ(full.status, 0) << full.err;
    const std::string expected = Keep(full.out, c.kept);
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      SCOPED_TRACE(jobs);
      std::vector<std::string> args = {jobs, "--lists=" + c.lists};
      args.insert(args.end(), c.range.begin(), c.range.end());
      const auto chosen = RunScan(args);
      ASSERT_EQ(chosen.status, 0) << chosen.err;
      EXPECT_EQ(chosen.out, expected);
      // The counts on stderr are those of the full run.
      EXPECT_EQ(chosen.err.substr(0, chosen.err.find(';', chosen.err.find("pseudoprimes"))),
                full.err.substr(0, full.err.find(';', full.err.find("pseudoprimes"))));
    }
  }
}

TEST(Lists, TheSummaryCountsTheRowsLeftOut) {
  const std::string summary = TempPath("summary.json");
  const auto run = RunScan({"--lists=verdict", "--summary=" + summary, "1", "1000"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string counts = Python(
      "import json, sys; s = json.load(open(sys.argv[1])); "
      "print(s['primes'], s['composites'], s['tested'], s['options'])",
      summary);
  EXPECT_EQ(counts, "168 832 999 ['--summary=" + summary + "', '--lists=verdict']\n");
  std::filesystem::remove(summary);
}

TEST(Lists, BadNamesAreUsageErrors) {
  for (const char* value : {"--lists=prime", "--lists=", "--lists=primes,", "--lists=Primes",
                            "--lists=primes,,composites", "--lists=primes composites"}) {
    SCOPED_TRACE(value);
    const auto run = RunScan({value, "1", "10"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("in --lists (use primes, composites, ignored, resistant, "
                           "pseudoprimes, verdict"),
              std::string::npos)
        << run.err;
  }
  const auto format = RunScan({"--format=json", "1", "10"});
  EXPECT_EQ(format.status, 2);
  EXPECT_NE(format.err.find("Unknown format 'json' (use tsv or jsonl)."), std::string::npos);
}

// Reads every line as JSON and writes it back as the TSV row it stands for.
constexpr const char* kJsonlToTsv = R"(
import json, sys
for line in open(sys.argv[1], encoding='utf-8'):
    o = json.loads(line)
    if 'verdict' in o:
        assert sorted(o) == ['number', 'verdict'], o
        print('verdict\t' + o['verdict'])
    else:
        assert sorted(o) == ['list', 'number', 'row'], o
        rest = o['row'][len(o['number']):]
        assert o['row'].startswith(o['number']) and rest[:1] in ('', ' ', ':'), o
        print(o['list'] + '\t' + o['row'])
)";

TEST(Jsonl, EachRowIsAnObjectOfItsListNumberAndText) {
  const std::vector<std::vector<std::string>> sets = {
      kIgnoredAndPseudo, kResistant, {"97"}, {"1"}, {"--", "-3", "2"}, {"--root", "1", "2000"}};
  const std::string rows = TempPath("rows.jsonl");
  for (const auto& set : sets) {
    SCOPED_TRACE(set.back());
    std::vector<std::string> tsvArgs = {"--jobs=1"};
    tsvArgs.insert(tsvArgs.end(), set.begin(), set.end());
    const auto tsv = RunScan(tsvArgs);
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    std::string first;
    for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
      std::vector<std::string> args = {jobs, "--format=jsonl", "--output=" + rows};
      args.insert(args.end(), set.begin(), set.end());
      const auto jsonl = RunScan(args);
      ASSERT_EQ(jsonl.status, 0) << jsonl.err;
      EXPECT_EQ(Python(kJsonlToTsv, rows), tsv.out);
      // Several workers write the same bytes as one.
      if (first.empty()) {
        first = ReadWholeFile(rows);
      } else {
        EXPECT_EQ(ReadWholeFile(rows), first);
      }
    }
  }
  std::filesystem::remove(rows);
}

TEST(Jsonl, TheNumberIsAStringOfEveryDigit) {
  // 7 * 3000000000013 * 40000000000001
  const auto run = RunScan({"--format=jsonl", "--lists=verdict", "840000000003661000000000091"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"verdict\": \"Composite\", \"number\": \"840000000003661000000000091\"}\n");
}

// Each text is written as a JSON string and read back by python3; the
// code points it reads are compared with those the bytes stand for.
TEST(JsonString, EveryByteReadsBack) {
  struct Case {
    std::string bytes;
    std::vector<unsigned> codePoints;
  };
  std::vector<Case> cases;
  for (unsigned byte = 0; byte < 0x80; ++byte) cases.push_back({std::string(1, char(byte)), {byte}});
  // A byte that starts no valid UTF-8 sequence is U+FFFD, as in the arguments.
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    cases.push_back({std::string(1, char(byte)) + "a", {0xFFFD, 'a'}});
  }
  const auto add = [&](std::string bytes, std::vector<unsigned> points) {
    cases.push_back({std::move(bytes), std::move(points)});
  };
  add("\xC3\xA9", {0xE9});                          // é
  add("\xE2\x80\xAE", {0x202E});                    // a bidirectional control stays as it is
  add("\xEF\xBF\xBF", {0xFFFF});
  add("\xF0\x9F\x98\x80", {0x1F600});               // beyond the basic plane
  add("\xF4\x8F\xBF\xBF", {0x10FFFF});
  add("\xC0\x80", {0xFFFD, 0xFFFD});                // overlong
  add("\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD});    // overlong
  add("\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD});    // a surrogate
  add("\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});  // above U+10FFFF
  add("\xE2\x82", {0xFFFD, 0xFFFD});                // cut short at the end
  add("\xE2\x82x", {0xFFFD, 0xFFFD, 'x'});          // cut short before ASCII
  add(std::string("a\0b", 3), {'a', 0, 'b'});

  const std::string path = TempPath("strings.txt");
  {
    std::ofstream out(path, std::ios::binary);
    for (const Case& c : cases) {
      std::string json;
      headless::AppendJsonString(json, c.bytes);
      // ASCII only outside the valid UTF-8 passed through, and one line.
      EXPECT_EQ(json.find('\n'), std::string::npos);
      out << json << '\n';
    }
  }
  const std::string read = Python(
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8', newline='\\n'):\n"
      "    print(' '.join('%x' % ord(c) for c in json.loads(line)))",
      path);
  std::istringstream lines(read);
  for (const Case& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::string expected;
    for (const unsigned point : c.codePoints) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%s%x", expected.empty() ? "" : " ", point);
      expected += hex;
    }
    EXPECT_EQ(line, expected) << "bytes of length " << c.bytes.size() << ", first "
                              << int(static_cast<unsigned char>(c.bytes[0]));
  }
  std::filesystem::remove(path);
}

TEST(Summary, DescribesTheCommandInJson) {
  const std::string summary = TempPath("command.json");
  // A START that is not a number: a run error, and the summary quotes it;
  // the options come in the order of --help.
  const std::string start = "1\"\\\x01\xC3\xA9";
  const auto run = RunScan({"--jobs=2", "--lists=primes", "--summary=" + summary, start});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string keys = Python(
      "import json, sys; s = json.load(open(sys.argv[1], encoding='utf-8')); "
      "print(json.dumps([s['version'], s['start'], s['end'], s['options'], s['exit_reason']]))",
      summary);
  std::string version = RunScan({"--version"}).out;
  version = version.substr(version.find(' ') + 1);
  version.pop_back();
  EXPECT_EQ(keys, "[\"" + version + R"(", "1\"\\\u0001\u00e9", null, ["--jobs=2", "--summary=)" +
                      summary + R"(", "--lists=primes"], "error"])" + "\n");
  std::filesystem::remove(summary);
}

}  // namespace
