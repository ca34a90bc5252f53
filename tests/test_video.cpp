// The video export read back by FFmpeg's own demuxers and decoders, strictly (any damage
// an error): lossless frames against the window's pictures, the colours of lossy ones,
// each frame's time and the whole length, the window's export against the tool's, and
// exports cancelled, filling the disk or going down a pipe.
#include "support/ExportRun.h"
#include "support/SnapRun.h"
#include "support/TestSupport.h"
#include "support/VideoRead.h"

#include "base/OutputFile.h"
#include "base/Shortage.h"
#include "base/Types.h"
#include "export/ExportDialog.h"
#include "export/Video.h"
#include "tools/snap/SnapDriver.h"

#include <QDialog>
#include <QSpinBox>
#include <QtTest>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

// Exports a replay to video by three routes and checks the decoded result: the form's menu command
// with its dialogs answered by hooks, a direct call to Sharing.ExportVideo, and the snap tool run
// as a program of its own. ReadVideo turns the finished file into frames, times, codec and boxes,
// and WindowAtSteps gives the pictures those frames are held against. Failed or cancelled exports
// are judged by listing the output folder afterwards, so these tests start from a fresh one.
// Expected sizes, frame counts and times are worked out from the step range, the scale and the
// frame time.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Built on the source folder because the tool runs in a folder of its own, where a relative name
// would not be found. The tests rest on this replay's length: its last step is 43.
const std::string Demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";

// The one pixel format lets these pictures be compared with decoded frames value by value.
// WindowAtSteps calls this for the steps asked of it.
QImage ClientPicture(const TForm1& form) {
    return ClientPictureOf(form).convertToFormat(QImage::Format_RGB32);
}

// The folder is where the tool runs, so a relative name such as a.mp4 lands there and
// Names(folder) shows what was left. inChild runs in the new process before the tool does; empty,
// it does nothing.
TProgramRun RunSnap(const std::string& folder, const QStringList& arguments,
                    const std::function<void()>& inChild = {}) {
    return RunProgram(TLM_SNAP, arguments, folder, inChild);
}

// The tool makes one frame at start-up, one for the opened replay and one a step, so DemoSteps(6)
// gives 8 frames.
QStringList DemoSteps(int steps) {
    QStringList arguments{QString::fromStdString("open=" + Demo)};
    for (int i = 0; i < steps; ++i)
        arguments << "step";
    return arguments;
}

} // namespace

// Qt Test finds the tests as private slots and runs a slot once for each row of the slot named
// like it with _data. A QFETCH must repeat the name and type of its addColumn.
class VideoTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { MakeForm(); }

    // The lossless file keeps every pixel of the window at each step, at any scale.
    void losslessFramesArePictures_data() {
        QTest::addColumn<int>("scale");
        // The client area is 650 × 393, and 393 must come back as it is: only the lossy formats
        // pad to an even height.
        QTest::newRow("x1, an odd height kept") << 1;
        QTest::newRow("x2") << 2;
        QTest::newRow("x3") << 3;
    }
    void losslessFramesArePictures() {
        QFETCH(int, scale);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const std::string path = FreshFolder("lossless") + "/steps.mkv";
        // Steps 3 to 9, both included, at 100 ms a frame: seven frames. The last number is the
        // quality; even at 1 the Matroska frames must match to the pixel.
        QCOMPARE(RunExport(form, "ExportVideo1", path, TExportChoice{3, 9, 100, scale, 1}).Errors,
                 std::vector<std::string>{});
        const TVideo video = ReadVideo(path);
        QCOMPARE(video.Error, std::string());
        QCOMPARE(video.Codec, std::string("h264"));
        const std::vector<QImage> expected = WindowAtSteps(form, 3, 9, ClientPicture);
        // A failed QCOMPARE leaves the test, so the loop below cannot index past the frames
        // decoded.
        QCOMPARE(video.Frames.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // No rounding to even here: ×3 gives 1950 × 1179, odd as well.
            const QSize size = expected[i].size() * scale;
            const QString difference =
                PictureDifference(video.Frames[i], ScaledBy(expected[i], scale, size));
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QString("frame %1: %2").arg(i).arg(difference)));
        }
    }

    // The real dialog asks the scale and the quality, 2 and the default at first, and
    // takes what is typed; the save dialog offers the formats, MP4 first.
    void dialogAsksScaleAndQuality() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        // The dialog's range is left as offered, from the step shown to the last, so standing on
        // 40 keeps the export to four frames.
        form->Playback.GoToStep(40);
        const std::string path = FreshFolder("dialog") + "/d";
        std::string filter;
        THookScope hooks;
        hooks.AnswerSaveDialog([&](const TSaveDialog& dialog) {
            filter = dialog.Filter;
            return std::optional<std::string>(path + ".mp4");
        });
        // Returning true lets the export go on; false would cancel it, as cancelLeavesNothing
        // does.
        hooks.OnProgress([](int, int) { return true; });
        // The click returns only once the dialog has closed and the export is over; the second
        // function works the dialog while it is up.
        const bool shown =
            WithModal<QDialog>([&] { MenuItemOf(*form, "ExportVideo1")->Click(); },
                               [&](QDialog* dialog) {
                                   auto* scale = dialog->findChild<QSpinBox*>("VideoScale");
                                   auto* quality = dialog->findChild<QSpinBox*>("VideoQuality");
                                   QVERIFY(scale && quality);
                                   QCOMPARE(scale->value(), 2);
                                   QCOMPARE(quality->value(), TVideoOptions::DefaultQuality);
                                   for (QSpinBox* box : {scale, quality}) {
                                       box->setFocus();
                                       // Without the selection the typed digits would join the
                                       // number already there instead of replacing it.
                                       box->selectAll();
                                       // 130 lies above the range and must end as MaxQuality, not
                                       // as 13 with its last digit refused.
                                       QTest::keyClicks(box, box == scale ? "1" : "130");
                                   }
                                   QTest::keyClick(quality, Qt::Key_Return);
                               });
        QVERIFY(shown);
        // rfind with position 0 asks whether the filter begins with MP4.
        QVERIFY2(filter.rfind("MP4", 0) == 0 && filter.find("*.webm") != std::string::npos &&
                     filter.find("*.mkv") != std::string::npos,
                 filter.c_str());
        const TExportDialog* dialog = ComponentOf<TExportDialog>(*form, "ExportDialog3");
        QCOMPARE(dialog->Choice.VideoScale, 1);
        QCOMPARE(dialog->Choice.VideoQuality, TVideoOptions::MaxQuality);
        const TVideo video = ReadVideo(path + ".mp4");
        QCOMPARE(video.Error, std::string());
        QCOMPARE(video.Frames.size(), std::size_t(4)); // steps 40 to 43
        // 393 rows at ×1 become 394, since 4:2:0 colour needs even sides.
        QCOMPARE(video.Frames[0].size(), QSize(650, 394));
        // The same export without the dialog: 500 is the frame time the dialog offered and nobody
        // changed. Equal bytes show that the typed scale and quality reached the encoder, and that
        // the same input gives the same file.
        QVERIFY(form->Sharing.ExportVideo(TExportChoice{40, 43, 500, 1, TVideoOptions::MaxQuality},
                                          path + "-again.mp4", {1, TVideoOptions::MaxQuality}));
        QCOMPARE(ReadFile(path + "-again.mp4"), ReadFile(path + ".mp4"));
    }

    // A lossy file keeps each cell's colours within a few levels of the picture's, and
    // the picture near enough as a whole; the padding of an odd height is black.
    void lossyColours_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<int>("scale");
        QTest::addColumn<std::string>("codec");
        QTest::addColumn<std::string>("profile");
        QTest::newRow("mp4 x2") << std::string("a.mp4") << 2 << std::string("h264")
                                << std::string("High");
        QTest::newRow("webm x2") << std::string("a.webm") << 2 << std::string("vp9")
                                 << std::string("Profile 0");
        QTest::newRow("mp4 x1, padded")
            << std::string("a.mp4") << 1 << std::string("h264") << std::string("High");
    }
    void lossyColours() {
        QFETCH(std::string, name);
        QFETCH(int, scale);
        QFETCH(std::string, codec);
        QFETCH(std::string, profile);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const std::string path = FreshFolder("lossy") + "/" + name;
        // The choice gives only the steps and the frame time; the scale and quality used are those
        // of the options beside it.
        QVERIFY(form->Sharing.ExportVideo(TExportChoice{0, 12, 200}, path,
                                          TVideoOptions{scale, TVideoOptions::DefaultQuality}));
        const TVideo video = ReadVideo(path);
        QCOMPARE(video.Error, std::string());
        QCOMPARE(video.Codec, codec);
        QCOMPARE(video.Profile, profile);
        QCOMPARE(int(video.Format), int(AV_PIX_FMT_YUV420P));
        const std::vector<QImage> expected = WindowAtSteps(form, 0, 12, ClientPicture);
        QCOMPARE(video.Frames.size(), expected.size());
        // Rounds each side up to even: at ×1, 393 + 393 % 2 = 394; at ×2, 786 + 0 = 786.
        const QSize size(expected[0].width() * scale + expected[0].width() * scale % 2,
                         expected[0].height() * scale + expected[0].height() * scale % 2);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const QImage& frame = video.Frames[i];
            QCOMPARE(frame.size(), size);
            const QImage picture = ScaledBy(expected[i], scale, size);
            // At x1, 4:2:0 shares each colour among four pixels: only the size and the
            // padding are the file's to keep.
            if (scale == 1) {
                // Row 393, the last of 394, is the padding. Up to 24 of 255 still passes as black,
                // as lossy coding need not give back exact zeros.
                for (int x = 0; x < size.width(); ++x)
                    QVERIFY(qGray(frame.pixel(x, size.height() - 1)) <= 24);
                continue;
            }
            // At ×2 a window pixel is a 2 × 2 block, just what one 4:2:0 colour sample covers, so
            // its colour can be held to. The worst cell counts, as a mean over the frame would
            // hide one wrong cell.
            const double levels = WorstCellLevels(frame, picture, scale);
            QVERIFY2(levels <= 8,
                     qPrintable(QString("frame %1: a cell %2 levels off").arg(i).arg(levels)));
            // 40 dB is a mean squared error of about 6.5, or some 2.5 levels of 255 a channel.
            const double psnr = Psnr(frame, picture);
            QVERIFY2(psnr >= 40, qPrintable(QString("frame %1: %2 dB").arg(i).arg(psnr)));
        }
        // The index ahead of the frames, so that the file plays while it downloads.
        if (codec == "h264") {
            const auto moov = std::find(video.Boxes.begin(), video.Boxes.end(), "moov");
            const auto mdat = std::find(video.Boxes.begin(), video.Boxes.end(), "mdat");
            // A missing moov is end(), which is never before mdat, so the first test fails. A
            // missing mdat would let it pass, hence the second.
            QVERIFY(moov < mdat && mdat != video.Boxes.end());
        }
    }

    // Every frame lasts the frame time, the last one too: the frames and the length as
    // the steps and the frame time give them. One step is a one-frame video.
    void framesAndLength_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("frameMs");
        for (const char* name : {"t.mp4", "t.webm", "t.mkv"}) {
            // Steps 2 to 8 are seven frames of 120 ms: the last starts at 720 and the file lasts
            // 840.
            QTest::newRow(name) << std::string(name) << 2 << 8 << 120;
            QTest::newRow(qPrintable(QString("%1, one step").arg(name)))
                << std::string(name) << 5 << 5 << 300;
        }
    }
    void framesAndLength() {
        QFETCH(std::string, name);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, frameMs);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const std::string path = FreshFolder("length") + "/" + name;
        QCOMPARE(RunExport(form, "ExportVideo1", path, TExportChoice{first, last, frameMs}).Errors,
                 std::vector<std::string>{});
        const TVideo video = ReadVideo(path);
        QCOMPARE(video.Error, std::string());
        const int steps = last - first + 1;
        QCOMPARE(int(video.Frames.size()), steps);
        // Frame i starts at i × frameMs; the 1 ms allowed covers times rounded to the container's
        // own units.
        for (int i = 0; i < steps; ++i)
            QVERIFY2(std::abs(video.StartsMs[std::size_t(i)] - i * frameMs) <= 1,
                     qPrintable(
                         QString("frame %1 at %2 ms").arg(i).arg(video.StartsMs[std::size_t(i)])));
        // Half a frame is close enough to catch a last frame without its duration: 840 would read
        // as 720, 120 off where 60 is allowed. A one-step file of length 0 fails too.
        QVERIFY2(std::abs(video.DurationMs - steps * frameMs) <= frameMs / 2,
                 qPrintable(QString("%1 ms").arg(video.DurationMs)));
    }

    // The tool makes the window's frames: start-up, then the replay opened and each step.
    void toolMakesTheWindowsFrames() {
        const std::string folder = FreshFolder("tool");
        QCOMPARE(Snap({"--video", folder + "/t.mkv", "--frame-ms", "100", "--video-scale", "1",
                       "open=" + Demo, "step", "step", "step"}),
                 0);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        QVERIFY(form->Sharing.ExportVideo(TExportChoice{0, 3, 100}, folder + "/w.mkv",
                                          TVideoOptions{1, 1}));
        const TVideo tool = ReadVideo(folder + "/t.mkv"), window = ReadVideo(folder + "/w.mkv");
        QCOMPARE(tool.Error, std::string());
        QCOMPARE(window.Error, std::string());
        // Start-up, the replay opened and three steps make five frames, 500 ms in all. The
        // window's export has no start-up frame, so its frame i is the tool's i + 1.
        QCOMPARE(tool.Frames.size(), std::size_t(5));
        QCOMPARE(window.Frames.size(), std::size_t(4));
        QCOMPARE(tool.DurationMs, 500);
        for (std::size_t i = 0; i < window.Frames.size(); ++i)
            QVERIFY2(PictureDifference(tool.Frames[i + 1], window.Frames[i]).isEmpty(),
                     qPrintable(QString("frame %1").arg(i)));
        // The default quality of both is one file.
        QCOMPARE(Snap({"--video", folder + "/t.mp4", "open=" + Demo, "goto=4"}), 0);
        // Spells out the quality and the scale that the run before left to the tool, so equal
        // files mean its defaults are DefaultQuality and 2.
        QCOMPARE(Snap({"--video", folder + "/u.mp4", "--video-quality",
                       std::to_string(TVideoOptions::DefaultQuality), "--video-scale", "2",
                       "open=" + Demo, "goto=4"}),
                 0);
        QCOMPARE(ReadFile(folder + "/t.mp4"), ReadFile(folder + "/u.mp4"));
    }

    // Cancelled part way, the export leaves nothing, and a file already there as it was.
    void cancelLeavesNothing() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        const std::string folder = FreshFolder("cancel");
        const std::string path = folder + "/c.mp4";
        int told = 0;
        // Keeps the last count told: exactly 3 afterwards means the export did not report again
        // once it was refused.
        auto stopAt3 = [&](int done, int) {
            told = done;
            return done < 3;
        };
        // A cancel is the user's choice, so no error may be shown for it.
        QCOMPARE(RunExport(form, "ExportVideo1", path, TExportChoice{0, 43, 100}, stopAt3).Errors,
                 std::vector<std::string>{});
        QCOMPARE(told, 3);
        QCOMPARE(Names(folder), std::vector<std::string>{});
        // An export writing straight into c.mp4 would lose these bytes; the listing also shows
        // that no partial file stays beside it.
        WriteFile(path, "old");
        RunExport(form, "ExportVideo1", path, TExportChoice{0, 43, 100}, stopAt3);
        QCOMPARE(Names(folder), std::vector<std::string>{"c.mp4"});
        QCOMPARE(ReadFile(path), std::string("old"));
    }

    // While the frames are encoded the window handles its events: the progress dialog's
    // cancel button stops the export, and nothing is left.
    void progressDialogCancels() {
        std::string replay;
        for (int i = 0; i < 25; ++i)
            replay += "REM head\r\n";
        // Each step draws one @ at a moving place and colour, then the time, then pauses: step 45
        // goes to row 7, column 8, colour 5. 3000 steps keep the export running long enough to be
        // cancelled.
        for (int step = 0; step < 3000; ++step)
            replay += "ECHO \x1b[" + std::to_string(2 + step % 20) + ";" +
                      std::to_string(2 + step % 39) + "H\x1b[3" + std::to_string(step % 8) +
                      "m@\r\nECHO \x1b[22;31HTIME: " + std::to_string(step) + "\r\nPAUSE\r\n";
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("long.bat", replay));
        const std::string folder = FreshFolder("progress");
        QVERIFY(CancelledExport(form, "ExportVideo1", folder + "/long.webm"));
        QCOMPARE(Names(folder), std::vector<std::string>{});
    }

    // A file that cannot grow fails the run with the reason and leaves nothing; a pipe
    // takes fragmented MP4, which plays from its first byte.
    void fullDiskAndPipe() {
        const std::string folder = FreshFolder("full");
        const TProgramRun full = RunSnap(
            folder, QStringList{"--video", "a.mp4", "--video-quality", "100"} + DemoSteps(43), [] {
                // Set in the child, as a limit set here would bind the test program too. 32768
                // bytes is less than the 43 steps take at quality 100.
                const struct rlimit limit = {32768, 32768};
                // _exit skips the exit handlers and buffers inherited from the test program; 99
                // cannot be mistaken for the tool's own 1.
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    ::_exit(99);
            });
        // Past the limit the system sends SIGXFSZ, which by default ends the process. A normal end
        // with status 1 needs the tool to outlive it and report the failed write.
        QVERIFY(full.Finished);
        QCOMPARE(full.Status, 1);
        QVERIFY2(full.Err.find("cannot write a.mp4: File too large") != std::string::npos,
                 full.Err.c_str());
        QCOMPARE(Names(folder), std::vector<std::string>{});

        // The name "-" sends the video to standard output. A pipe cannot be rewound to fill in an
        // index, so the frames come in moof fragments.
        const TProgramRun piped =
            RunSnap(folder, QStringList{"--video", "-", "--frame-ms", "250"} + DemoSteps(6));
        QCOMPARE(piped.Status, 0);
        WriteFile(folder + "/piped.mp4", piped.Out);
        const TVideo video = ReadVideo(folder + "/piped.mp4");
        QCOMPARE(video.Error, std::string());
        QCOMPARE(video.Frames.size(), std::size_t(8));
        QVERIFY(std::find(video.Boxes.begin(), video.Boxes.end(), "moof") != video.Boxes.end());
        // Anything else printed to standard output first would push ftyp from the front.
        QCOMPARE(video.Boxes.front(), std::string("ftyp"));
    }

    // The encoder's thread running out of memory is the memory error the user reads, and
    // the file stays unmade.
    void encoderShortOfMemory() {
        const std::string folder = FreshFolder("short");
        const std::string path = folder + "/a.mkv";
        const std::vector<std::uint32_t> pixels(16 * 16, 0xff808080u);
        {
            // The block ends before the folder is listed, so the shortage, the writer and then the
            // file are destroyed first, in that order; the writer must go before the file it was
            // given.
            TOutputFile file(path);
            TVideoWriter writer(file, TVideoFormat::Mkv, 16, 16, 100, TVideoOptions{});
            const TShortage shortage(TShortagePoint::VideoEncode);
            // The failure happens on the encoder's thread, so it may surface in any later Add or
            // only in Finish; the check covers them all.
            QVERIFY_THROWS_EXCEPTION(EOutOfMemory, {
                for (int i = 0; i < 64; ++i)
                    writer.Add(pixels.data(), 16, 16, 16 * 4);
                writer.Finish();
            });
        }
        QCOMPARE(Names(folder), std::vector<std::string>{});
    }

    void toolArguments_data() {
        QTest::addColumn<std::vector<std::string>>("arguments");
        // Each row has one thing wrong and is otherwise a usable command line, so the refusal can
        // only come from that.
        QTest::newRow("no known ending") << std::vector<std::string>{"--video", "a.avi", "step"};
        QTest::newRow("scale without a video")
            << std::vector<std::string>{"--video-scale", "2", "step"};
        QTest::newRow("scale 0") << std::vector<std::string>{"--video", "a.mp4", "--video-scale",
                                                             "0", "step"};
        QTest::newRow("scale 9") << std::vector<std::string>{"--video", "a.mp4", "--video-scale",
                                                             "9", "step"};
        QTest::newRow("quality 101")
            << std::vector<std::string>{"--video", "a.mp4", "--video-quality", "101", "step"};
        // Both values are in range; the repetition alone is refused.
        QTest::newRow("quality twice") << std::vector<std::string>{
            "--video", "a.mp4", "--video-quality", "5", "--video-quality", "5", "step"};
    }
    void toolArguments() {
        QFETCH(std::vector<std::string>, arguments);
        std::string error;
        // Only the parser runs, no tool is started. A refusal must also fill in the message.
        QVERIFY(!ParseSnapArguments(arguments, error));
        QVERIFY(!error.empty());
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file rather
// than in a header.
QTEST_MAIN(VideoTest)
#include "test_video.moc"
