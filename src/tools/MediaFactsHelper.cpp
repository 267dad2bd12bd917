// Reads one fact of a file for the info window, in a process of its own: a damaged or hostile
// file can crash this process or run into its memory and time limits, never the application.
// The helper opens no path: the file is its standard input, a regular file it may seek in.
//
// Usage: quillery-media-facts duration | pages
//   duration: the play length of audio or video in seconds, from the container's header
//             (or, when the header does not say, from the streams' first packets).
//   pages:    the page count of a PDF.
// Prints the number and a line break. Exit status: 0 when it was printed; 1 for bad arguments,
// or a file that is no such media, damaged, locked or without the fact.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <poppler-qt6.h>

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The buffer the media library reads the input through.
constexpr int inputBufferSize = 64 * 1024;

int readInput(void*, uint8_t* buffer, int size)
{
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, size_t(size));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return AVERROR(errno);
        return count == 0 ? AVERROR_EOF : int(count);
    }
}

int64_t seekInput(void*, int64_t offset, int whence)
{
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(STDIN_FILENO, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(STDIN_FILENO, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

// The input as the media library's context, freed with its buffer.
struct MediaInput {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    ~MediaInput()
    {
        avformat_close_input(&format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

int printDuration()
{
    av_log_set_level(AV_LOG_QUIET);
    MediaInput input;
    auto* buffer = static_cast<unsigned char*>(av_malloc(inputBufferSize));
    if (!buffer)
        return 1;
    input.io = avio_alloc_context(buffer, inputBufferSize, 0, nullptr, readInput, nullptr, seekInput);
    input.format = avformat_alloc_context();
    if (!input.io || !input.format) {
        av_free(buffer);
        return 1;
    }
    input.format->pb = input.io;
    input.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&input.format, nullptr, nullptr, nullptr) < 0)
        return 1;
    if (input.format->duration == AV_NOPTS_VALUE && avformat_find_stream_info(input.format, nullptr) < 0)
        return 1;
    if (input.format->duration == AV_NOPTS_VALUE || input.format->duration <= 0)
        return 1;
    std::printf("%.3f\n", double(input.format->duration) / AV_TIME_BASE);
    return 0;
}

int printPages()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    const std::unique_ptr<Poppler::Document> pdf = Poppler::Document::loadFromData(input.readAll());
    if (!pdf || pdf->isLocked() || pdf->numPages() < 1)
        return 1;
    std::printf("%d\n", pdf->numPages());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    if (std::strcmp(argv[1], "duration") == 0)
        return printDuration();
    if (std::strcmp(argv[1], "pages") == 0)
        return printPages();
    return 1;
}
