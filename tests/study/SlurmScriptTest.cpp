/*
 * Checks the text of the generated Slurm scripts without a Slurm installation. One sample job goes
 * through both script builders, and the results are compared whole, so a changed byte in a script
 * fails here. The shell quoting that the scripts rely on is tried against the real shell. Folders
 * that cannot be written into a script must raise an InputError.
 */
#include "study/SlurmScript.h"

#include "TestSupport.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace sonotouch {
namespace {

using test::MessageOf;

// The space in the name and the apostrophe in the study path are there to exercise quoting. 25
// runs in chunks of 4 do not divide evenly.
SlurmJob Job() {
    SlurmJob j;
    j.name = "my study";
    j.program = "/opt/sono touch/bin/sonotouch";
    j.studyFile = "/home/a'b/studies/x.json";
    j.studyDir = "/scratch/a b/x";
    j.runs = 25;
    j.chunk = 4;
    j.throttle = 8;
    j.timeout = 90;
    return j;
}

TEST(SlurmScriptTest, TheArrayScriptNamesItsTasksAndQuotesEveryValue) {
    const SlurmJob job = Job();
    // 25 runs at 4 a task need 7 tasks, numbered 0 to 6; the last holds run 24 alone.
    EXPECT_EQ(SlurmTasks(job), 7u);
    // Four runs of 90 s make 6 minutes, and the script asks for 7. The task id stays in double
    // quotes so that the shell expands it.
    EXPECT_EQ(SlurmArrayScript(job),
              "#!/bin/bash\n"
              "#SBATCH --job-name=my_study\n"
              "#SBATCH --chdir=\"/scratch/a b/x\"\n"
              "#SBATCH --output=slurm/task-%a.out\n"
              "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n"
              "#SBATCH --time=0:07:00\n"
              "#SBATCH --array=0-6%8\n"
              "# Task k runs the study's runs k*4 to k*4+3 (plan.json lists them), one after another.\n"
              "set -u\n"
              "exec '/opt/sono touch/bin/sonotouch' study '/home/a'\\''b/studies/x.json' --out '/scratch/a b/x' --task \"$SLURM_ARRAY_TASK_ID\" --chunk 4 --timeout 90\n");
    EXPECT_EQ(SlurmGatherScript(job),
              "#!/bin/bash\n"
              "#SBATCH --job-name=my_study-gather\n"
              "#SBATCH --chdir=\"/scratch/a b/x\"\n"
              "#SBATCH --output=slurm/gather.out\n"
              "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n"
              "#SBATCH --time=0:11:00\n"
              "# After every task of the array: study.csv, study-runs.csv and study.html.\n"
              "set -u\n"
              "exec '/opt/sono touch/bin/sonotouch' study '/home/a'\\''b/studies/x.json' --out '/scratch/a b/x' --gather --chunk 4\n");
}

// The shell reads back each quoted word as it was.
TEST(SlurmScriptTest, QuotedWordsReadBackWhole) {
    for (const std::string word : {"plain", "with space", "it's", "'", "$HOME `x` \"q\"", "a\nb"}) {
        SCOPED_TRACE(word);
        const std::string out = ::testing::TempDir() + "quoted.txt";
        // printf %s adds no newline, so the file holds exactly the word.
        const std::string command = "printf %s " + ShellQuote(word) + " > " + ShellQuote(out);
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out, std::ios::binary);
        const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, word);
        std::remove(out.c_str());
    }
}

TEST(SlurmScriptTest, AFolderSlurmCannotNameIsRefused) {
    for (const char* dir : {"/scratch/100%", "/scratch/a\"b", "/scratch/a\nb"}) {
        SCOPED_TRACE(dir);
        SlurmJob job = Job();
        job.studyDir = dir;
        EXPECT_EQ(MessageOf<InputError>([&] { SlurmArrayScript(job); }),
                  std::string("--shared-dir: expected a folder Slurm can name in a job script (without '\"', '%', '\\' or a line break), got \"") + dir + "\"");
    }
}

} // namespace
} // namespace sonotouch
