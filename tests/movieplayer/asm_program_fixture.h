#pragma once

// Byte-code programs of the tests' own assembler (tests/support/swf_asm.h)
// played through CreateMovie and Advance, each in a movie of the version its
// row names; a table of rows is checked trace by trace, whole.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/movie_loader_fixture.h"
#include "support/swf_asm.h"

class AsmProgramTest : public MovieRunnerTest<> {
protected:
    using Lines = std::vector<std::string>;
    struct Row {
        unsigned version;
        std::string program;
        Lines trace;
    };

    void SetUp() override { OpenRunner(); }

    // The traces of the movie's first frame.
    Lines RunMovie(const swfasm::Movie& movie)
    {
        EXPECT_EQ(movie.AsmError, "");
        Log->Traces.clear();
        if (PlayMovie("asm" + std::to_string(++Count) + ".swf", movie.Finish())) Root->Advance(0.1f, 0);
        Root = nullptr;
        Movie = nullptr;
        return Log->Traces;
    }
    Lines Run(unsigned version, const std::string& program)
    {
        swfasm::Movie m(version);
        m.Actions(program).ShowFrame();
        return RunMovie(m);
    }
    void Check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
            EXPECT_EQ(Run(row.version, row.program), row.trace) << "version " << row.version << ": " << row.program;
    }

    unsigned Count = 0;
};
