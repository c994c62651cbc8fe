#include "compose/image_slots.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/rereadable_stream.h"
#include "image/document_pages.h"

namespace telk {

namespace {

// Pixels 1664 to 1727 of scan_line would fall beyond the 1728 pixels of a coded line,
// after its 64-pixel border; images wider than 1664 pixels lose them.
constexpr int codable_bytes = (fax_line_width - 64) / 8;

// The format a file that cannot be opened would have had, by its name: the message names it.
const char* format_by_name(const char* path)
{
    const std::size_t length = std::strlen(path);
    auto ends_with = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return length >= n && strcasecmp(path + length - n, suffix) == 0;
    };
    if (ends_with(".png")) return "PNG";
    if (ends_with(".tif") || ends_with(".tiff")) return "TIFF";
    if (ends_with(".jpg") || ends_with(".jpeg")) return "JPEG";
    if (ends_with(".pdf")) return "PDF";
    if (ends_with(".ps") || ends_with(".eps")) return "PostScript";
    return "PCX";
}

int16_t le16(const uint8_t* at)
{
    return static_cast<int16_t>(at[0] | at[1] << 8);
}

// Bytes after the header read as image data when nothing limits them.
constexpr uint64_t to_the_end = UINT64_MAX;

// The trailing palette of a 256-colour PCX file: byte 12, then 768 bytes of colours.
constexpr int palette_bytes = 1 + 768;
constexpr uint8_t palette_mark = 12;

// Bytes of image data after the header of `file` (read to byte 128, the header in
// `header`): to_the_end, unless the file is a regular version-5 file that ends in a
// trailing palette and the data before it decodes to exactly Ymax - Ymin + 1 lines of
// `bytes_per_line`; then the data before the palette. Reads with pread, so the file's
// position stays at the data; `buffer` (pcx_read_size bytes) is only scratch.
uint64_t image_data_bytes(std::FILE* file, const uint8_t* header, int16_t bytes_per_line, uint8_t* buffer)
{
    struct stat info;
    const int descriptor = fileno(file);
    if (header[1] != 5 || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return to_the_end;
    if (info.st_size < pcx_header_size + palette_bytes) return to_the_end;
    const off_t data_end = info.st_size - palette_bytes;
    uint8_t mark = 0;
    if (pread(descriptor, &mark, 1, data_end) != 1 || mark != palette_mark) return to_the_end;

    const long lines = static_cast<long>(static_cast<uint16_t>(le16(header + 10))) -
                       static_cast<uint16_t>(le16(header + 6)) + 1;
    if (lines <= 0) return to_the_end;
    // Decoded bytes of the data, counted a read at a time; a count byte that ends a read
    // has its data byte in the next.
    const uint64_t wanted = static_cast<uint64_t>(lines) * static_cast<uint64_t>(bytes_per_line);
    uint64_t decoded = 0;
    bool count_pending = false;
    for (off_t at = pcx_header_size; at < data_end && decoded <= wanted;) {
        const off_t left = data_end - at;
        const ssize_t got = pread(descriptor, buffer, left < pcx_read_size ? static_cast<std::size_t>(left) : pcx_read_size, at);
        if (got <= 0) return to_the_end;
        for (ssize_t i = 0; i < got; ++i) {
            if (count_pending) {
                count_pending = false;
            } else if ((buffer[i] & 0xC0) == 0xC0) {
                decoded += buffer[i] & 0x3F;
                count_pending = true;
            } else {
                ++decoded;
            }
        }
        at += got;
    }
    if (count_pending || decoded != wanted) return to_the_end;
    return static_cast<uint64_t>(data_end - pcx_header_size);
}

}  // namespace

ImageSlots::~ImageSlots()
{
    for (PcxSource& source : pcx_sources)
        if (source.file != nullptr) free_slot(source);
}

void ImageSlots::free_slot(PcxSource& source)
{
    source.raster.reset();
    std::fclose(source.file);
    source.file = nullptr;
}

// Reports a header that cannot be used, frees the slot and gives up the image; `why`
// tells the user what is wrong with it.
int16_t ImageSlots::refuse(PcxSource& source, int16_t code, const char* path, const char* why)
{
    free_slot(source);
    context_.raise_error(code, "%s: %s; image left out", path, why);
    return 0;
}

int16_t ImageSlots::open_pcx(const char* path, std::FILE* opened)
{
    FileHandle given(opened);
    int slot = 0;
    while (slot < pcx_slot_count && pcx_sources[slot].file != nullptr) ++slot;
    if (slot == pcx_slot_count) {
        context_.console.print("Too many open PCXfiles\n");
        context_.raise_error(ERR_PCX_OPEN, "%s: %d images are open already, as many as can be; image left out", path,
                             pcx_slot_count);
        return 0;
    }
    PcxSource& source = pcx_sources[slot];
    source.run_count = 0;
    source.next = 0;
    source.end = 0;
    // A pipe or a FIFO is read once: the checks below seek back over its first bytes.
    source.file = given != nullptr ? given.release()
                                   : rereadable_stream(context_.files.open_for_reading(path, "rb"), input_kind_bytes);
    // Whole reads go straight into the read-ahead; stdio's own buffer would only copy.
    if (source.file != nullptr) std::setvbuf(source.file, nullptr, _IONBF, 0);
    if (source.file != nullptr && fax_.is_fax_file(source.file)) {
        // Never read back the half-written fax file.
        free_slot(source);
        context_.console.print("File %s not found !\n", path);
        context_.raise_error(ERR_INPUT_NOT_FOUND, "%s: is the fax file being written; not read", path);
        return 0;
    }
    if (source.file == nullptr) {
        const int reason = errno;
        context_.console.print("Unable to open %sfile %s\n", format_by_name(path), path);
        context_.raise_error(ERR_PCX_OPEN, "%s: %s; image left out", path, std::strerror(reason));
        return 0;
    }

    // A file shorter than its header reads as zeros there; the checks then reject it.
    uint8_t head[input_kind_bytes] = {};
    const std::size_t head_read = std::fread(head, 1, sizeof head, source.file);
    // PNG, TIFF and JPEG images are read by their libraries, documents by Ghostscript;
    // anything else is taken for PCX, and the checks below say what is wrong with it.
    const InputKind kind = input_kind(head, head_read);
    switch (kind) {
    case InputKind::png:
    case InputKind::tiff:
    case InputKind::jpeg: return open_raster(source, slot, path, kind);
    case InputKind::pdf:
    case InputKind::postscript: return open_document(source, slot, path, kind, is_eps(head, head_read));
    case InputKind::unreadable: {
        const UnreadableFormat& format = *unreadable_format(head, head_read);
        const std::string why = std::string(format.what) + ", which cannot be converted" +
                                (format.advice[0] != '\0' ? std::string("; ") + format.advice : std::string());
        return refuse(source, ERR_NOT_PCX, path, why.c_str());
    }
    default: break;
    }
    uint8_t header[pcx_header_size] = {};
    std::memcpy(header, head, pcx_header_size);
    // The image data follows the header.
    if (head_read > pcx_header_size && std::fseek(source.file, pcx_header_size, SEEK_SET) != 0)
        return refuse(source, ERR_NOT_PCX, path, std::strerror(errno));
    // Xmax is the header's unsigned word: 0x8000 and above is a very wide image, not a
    // negative one, and is refused as too wide like any other above 1727.
    const uint16_t x_max = static_cast<uint16_t>(header[8] | header[9] << 8);
    if (source.data == nullptr) source.data.reset(new uint8_t[pcx_read_size]);
    const int16_t y_max = le16(header + 10);
    const int16_t bytes_per_line = le16(header + 66);
    char why[96];
    if (header[0] != 10) {
        context_.console.print("This is not a PCX file [%s]\n", path);
        std::snprintf(why, sizeof why, "not a PCX file (its first byte is %d, not 10)", header[0]);
        return refuse(source, ERR_NOT_PCX, path, why);
    }
    if (header[3] != 1 || header[65] != 1) {
        context_.console.print("Only 2-color PCX files can be converted\n");
        std::snprintf(why, sizeof why, "not two-colour (bits per pixel %d, planes %d; 1 and 1 can be converted)",
                      header[3], header[65]);
        return refuse(source, ERR_PCX_COLOURS, path, why);
    }
    if (x_max > 1727) {
        context_.console.print("Page width must be 1728 bits or shorter\n");
        std::snprintf(why, sizeof why, "%d pixels wide, more than the 1728 of a fax line", x_max + 1);
        return refuse(source, ERR_PCX_WIDTH, path, why);
    }
    if (bytes_per_line <= 0) {
        // No line would ever be complete, and the image would never end.
        context_.console.print("This is not a PCX file [%s]\n", path);
        std::snprintf(why, sizeof why, "not a PCX file (%d bytes per line)", bytes_per_line);
        return refuse(source, ERR_NOT_PCX, path, why);
    }

    if (pcx_offset < 0) pcx_offset = 0;
    while (pcx_offset != 0 && pcx_offset + bytes_per_line > pcx_placement_limit) --pcx_offset;
    source.unread = image_data_bytes(source.file, header, bytes_per_line, source.data.get());
    source.offset = pcx_offset;
    source.bytes_per_line = bytes_per_line;
    source.width = static_cast<int16_t>(x_max + 1);
    ++open_pcx_count;

    if (!settings_.quiet) {
        // The DOS build shows the header's own maxima.
        const int16_t shown = context_.variant == Variant::dos ? 0 : 1;
        context_.console.print("Reading %s... [%d width,  %d lines]\n", path, static_cast<int16_t>(x_max + shown),
                    static_cast<int16_t>(y_max + shown));
    }
    return static_cast<int16_t>(slot + 1);
}

// The file's next byte, from the bytes read ahead; EOF once it has ended (or cannot be
// read further). next never passes end; the test is >= all the same, so that no slip
// elsewhere can walk the reader off its buffer.
int ImageSlots::next_byte(PcxSource& source)
{
    if (source.next >= source.end) {
        const std::size_t wanted = source.unread < pcx_read_size ? static_cast<std::size_t>(source.unread) : pcx_read_size;
        const std::size_t count = wanted == 0 ? 0 : std::fread(source.data.get(), 1, wanted, source.file);
        if (count == 0) return EOF;
        source.unread -= count;
        source.next = 0;
        source.end = static_cast<int>(count);
    }
    return source.data[source.next++];
}

namespace {

// Fills `count` bytes at `into` with `byte`, eight at a time: up to 7 bytes after them may
// be written as well.
void fill_bytes(uint8_t* into, uint8_t byte, int count)
{
    const uint64_t bytes = byte * uint64_t{0x0101010101010101};
    for (int i = 0; i < count; i += 8) std::memcpy(into + i, &bytes, sizeof bytes);
}

}  // namespace

// Decodes bytes `done` on of a line of bytes_per_line (at most scan_line_bytes) into
// `decoded` from the bytes read ahead, for as long as they hold a whole count and data
// pair; no run is pending. Returns the bytes of the line decoded: all of them, with a run
// that crosses the line's end left in `run` and `data`, or fewer when the read-ahead ran
// short (the caller goes on byte by byte, reading more of the file).
//
// Invariant: each step reads at most two bytes, data[next] and data[next + 1], and is taken
// only while next + 1 < end, so next never passes end, whatever the file holds. No bound
// on file bytes per decoded byte is assumed: a run of count 0 takes two bytes for none.
int ImageSlots::decode_read_ahead(PcxSource& source, uint8_t* decoded, int done, int16_t& run, uint8_t& data)
{
    const int line_bytes = source.bytes_per_line;
    const uint8_t* from = source.data.get() + source.next;
    const uint8_t* const last_pair = source.data.get() + source.end - 1;
    while (done < line_bytes && from < last_pair) {
        const uint8_t c = *from++;
        if ((c & 0xC0) != 0xC0) {
            decoded[done++] = c;
            continue;
        }
        // A run of c & 0x3F times the next byte; the data byte of a run of 1 is not kept.
        const int count = c & 0x3F;
        data = *from++;
        if (count != 1) source.run_byte = data;
        const int n = count < line_bytes - done ? count : line_bytes - done;
        fill_bytes(decoded + done, data, n);
        done += n;
        run = static_cast<int16_t>(count - n);
    }
    source.next = static_cast<int>(from - source.data.get());
    return done;
}

// A PNG or TIFF image, its signature read: the library reads its header, and the image
// is placed as a PCX image of its width would be.
int16_t ImageSlots::open_raster(PcxSource& source, int slot, const char* path, InputKind format)
{
    const char* name = raster_format_name(format);
    RasterRefusal refusal;
    if (std::fseek(source.file, 0, SEEK_SET) == 0)
        source.raster = open_raster_image(format, source.file, refusal, &held_pixels, &image_libraries);
    else refusal = {ERR_NOT_PCX, std::strerror(errno)};
    if (source.raster == nullptr) {
        std::string why = refusal.why;
        if (refusal.library_missing) {
            context_.console.print("%s files cannot be read here [%s]\n", name, path);
        } else if (refusal.code == ERR_PCX_WIDTH) {
            context_.console.print("Page width must be 1728 bits or shorter\n");
        } else if (refusal.code == ERR_PCX_COLOURS) {
            context_.console.print("Only bilevel, grey, palette and RGB %s files in strips can be converted\n", name);
        } else {
            context_.console.print("This is not a %s file [%s]\n", name, path);
            why = std::string("not a ") + name + " file, or a damaged one: " + why;
        }
        return refuse(source, refusal.code, path, why.c_str());
    }
    const RasterImage& image = *source.raster;
    const auto bytes_per_line = static_cast<int16_t>((image.width() + 7) / 8);
    if (pcx_offset < 0) pcx_offset = 0;
    while (pcx_offset != 0 && pcx_offset + bytes_per_line > pcx_placement_limit) --pcx_offset;
    source.offset = pcx_offset;
    source.bytes_per_line = bytes_per_line;
    source.width = static_cast<int16_t>(image.width());
    source.raster_format = format;
    source.raster_name = path;
    ++open_pcx_count;
    // Both variants show the width and the height: these formats have no maxima to show.
    if (!settings_.quiet)
        context_.console.print("Reading %s... [%d width,  %ld lines]\n", path, image.width(), image.height());
    if (!image.rows().note.empty()) context_.console.warn("%s: %s", path, image.rows().note.c_str());
    return static_cast<int16_t>(slot + 1);
}

// The first page of a document, rendered: placed as it lies on a fax page (centred in the
// 1728 pixels of the line, of which the slots hold those after the 64-pixel border), so
// that a letterhead laid under a letter with ".OVERLAY:0," lands where it is on paper.
int16_t ImageSlots::open_document(PcxSource& source, int slot, const char* path, InputKind format, bool eps)
{
    const char* name = raster_format_name(format);
    const bool fine = settings_.high_resolution != 0;
    PgmPage page;
    std::string more;
    {
        DocumentOptions options;
        options.fine = fine;
        options.last_page = 2;
        options.eps = eps;
        DocumentPages pages(options, context_.console);
        if (!pages.start(fileno(source.file)) || !pages.next_page(page)) {
            context_.console.print("This is not a %s file [%s]\n", name, path);
            return refuse(source, ERR_NOT_PCX, path, pages.error().c_str());
        }
        PgmPage second;
        if (pages.next_page(second)) more = "more than one page; the first is taken";
    }
    RasterPlacement placement = page_placement(fine);
    placement.line_width = codable_bytes * 8;
    placement.first_pixel = -(fax_line_width - codable_bytes * 8);
    source.raster = std::make_unique<RasterImage>(owned_document_page_rows(std::move(page), fine, false), placement);
    const RasterImage& image = *source.raster;
    if (pcx_offset < 0) pcx_offset = 0;
    while (pcx_offset != 0 && pcx_offset + codable_bytes > pcx_placement_limit) --pcx_offset;
    source.offset = pcx_offset;
    source.bytes_per_line = static_cast<int16_t>(codable_bytes);
    source.width = static_cast<int16_t>(codable_bytes * 8);
    source.raster_format = format;
    source.raster_name = path;
    ++open_pcx_count;
    if (!settings_.quiet)
        context_.console.print("Reading %s... [%d width,  %ld lines]\n", path, image.width(), image.height());
    if (!more.empty()) context_.console.warn("%s: %s", path, more.c_str());
    return static_cast<int16_t>(slot + 1);
}

void ImageSlots::convert_document(const char* path, InputKind format, bool eps)
{
    const char* name = raster_format_name(format);
    FileHandle file(context_.files.open_for_reading(path, "rb"));
    if (file == nullptr) {
        const int reason = errno;
        context_.console.print("File %s not found !\n", path);
        context_.raise_error(ERR_INPUT_NOT_FOUND, "%s: %s", path, std::strerror(reason));
        return;
    }
    const bool fine = settings_.high_resolution != 0;
    DocumentOptions options;
    options.fine = fine;
    options.eps = eps;
    DocumentPages pages(options, context_.console);
    if (!pages.start(fileno(file.get()))) {
        context_.console.print("This is not a %s file [%s]\n", name, path);
        context_.raise_error(ERR_NOT_PCX, "%s: %s; document left out", path, pages.error().c_str());
        return;
    }
    const RasterPlacement placement = page_placement(fine);
    PgmPage page;
    long number = 0;
    while (pages.next_page(page)) {
        // Each page after the first is a page of its own, begun as every input's is.
        if (number++ > 0) {
            coder_.end_page(1, settings_.page_length(), settings_.short_page);
            coder_.blank_lines(8);
        }
        // A landscape page is turned to be read upright; an EPS figure is drawn as it is.
        RasterImage image(document_page_rows(page, fine, !eps), placement);
        if (!settings_.quiet)
            context_.console.print("Reading %s... [page %ld: %d width,  %ld lines]\n", path, number, image.width(),
                                   image.height());
        code_page_lines(image, coder_);
    }
    if (!pages.error().empty()) {
        context_.console.print("This is not a %s file [%s]\n", name, path);
        context_.raise_error(ERR_NOT_PCX, "%s: %s; %s", path, pages.error().c_str(),
                             number > 0 ? "the pages before are kept" : "document left out");
    }
}

void code_page_lines(RasterImage& image, T4Coder& coder)
{
    ScanLine line;
    ScanLine coded_last;
    bool have_last = false;
    while (image.next_line(line.data())) {
        // A line like the one before it (white paper, most often) is a copy.
        if (have_last && line == coded_last && coder.repeat_scan_line()) continue;
        coder.encode_page_line(line);
        coded_last = line;
        have_last = true;
    }
}

// The next line of a PNG, TIFF or JPEG image (two in normal resolution, the first
// dropped), as read_pcx_line does for a PCX image; a document's page is rendered at the
// fax's resolution, and gives one. Its lines have no padding: pixels past the width are
// white in both variants.
int16_t ImageSlots::read_raster_line(PcxSource& source)
{
    RasterImage& image = *source.raster;
    uint8_t line[scan_line_bytes];
    const bool document = source.raster_format == InputKind::pdf || source.raster_format == InputKind::postscript;
    for (int merged = settings_.high_resolution || document ? 1 : 0; merged < 2; ++merged) {
        if (image.next_line(line)) continue;
        const bool failed = image.failed();
        const std::string why = image.rows().failure, name = source.raster_name;
        const char* format = raster_format_name(source.raster_format);
        free_slot(source);
        --open_pcx_count;
        if (failed) {
            context_.console.print("This is not a %s file [%s]\n", format, name.c_str());
            context_.raise_error(ERR_NOT_PCX, "%s: damaged %s data: %s; the rest of the image is left out", name.c_str(),
                                 format, why.c_str());
        }
        return 0;
    }
    int kept = scan_line_bytes - source.offset;
    if (kept > source.bytes_per_line) kept = source.bytes_per_line;
    uint8_t* into = scan_line.data() + source.offset;
    for (int i = 0; i < kept; ++i) into[i] = static_cast<uint8_t>(into[i] & line[i]);
    return 1;
}

int16_t ImageSlots::read_pcx_line(PcxSource& source)
{
    if (source.raster != nullptr) return read_raster_line(source);
    const int line_bytes = source.bytes_per_line;
    // The bytes of a line that reach scan_line: those of the width (the DOS build merges
    // every decoded byte of the line, with no white beyond the width) that fall inside it.
    const bool dos = context_.variant == Variant::dos;
    const int width_bytes = dos ? line_bytes : (source.width + 7) / 8;
    int kept = scan_line_bytes - source.offset;
    if (kept > width_bytes) kept = width_bytes;
    if (kept > line_bytes) kept = line_bytes;
    if (kept < 0) kept = 0;
    uint8_t decoded[scan_line_bytes + 8];  // room for fill_bytes

    // Merges the first `count` kept bytes; pixels past the width are white.
    auto merge = [&](int count) {
        if (count <= 0) return;
        if (!dos && (source.width & 7) != 0 && width_bytes <= count)
            decoded[width_bytes - 1] = static_cast<uint8_t>(decoded[width_bytes - 1] | 0xFF >> (source.width & 7));
        uint8_t* into = scan_line.data() + source.offset;
        for (int i = 0; i < count; ++i) into[i] = static_cast<uint8_t>(into[i] & decoded[i]);
    };

    int16_t run = source.run_count;
    uint8_t data = source.run_byte;
    // In normal resolution the first line of each pair is decoded and dropped.
    for (int merged = settings_.high_resolution ? 1 : 0; merged < 2; ++merged) {
        const int keep = merged ? kept : 0;
        int done = 0;  // bytes of the line decoded
        while (done < line_bytes) {
            if (run == 0 && line_bytes <= scan_line_bytes && source.end - source.next >= 2) {
                // Whole count and data pairs are read ahead: decoded without a look at the
                // file, as far as they go. What is left of the line (at most one byte of the
                // read-ahead and then the file) goes on below, a byte at a time.
                done = decode_read_ahead(source, decoded, done, run, data);
                continue;
            }
            if (run == 0) {
                int c = next_byte(source);
                if (c != EOF && (c & 0xC0) == 0xC0) {
                    run = static_cast<int16_t>(c & 0x3F);
                    c = next_byte(source);
                } else {
                    run = 1;
                }
                if (c == EOF) {
                    // What the line got before the file ended is merged.
                    merge(done < keep ? done : keep);
                    free_slot(source);
                    --open_pcx_count;
                    return 0;
                }
                data = static_cast<uint8_t>(c);
            }
            const int n = run < line_bytes - done ? run : line_bytes - done;
            if (run != 1) source.run_byte = data;
            // What lands past the run is overwritten by the runs after it, or never merged.
            if (done < keep) fill_bytes(decoded + done, data, (done + n < keep ? done + n : keep) - done);
            done += n;
            run = static_cast<int16_t>(run - n);
        }
    }
    merge(kept);
    source.run_count = run;
    return 1;
}

void ImageSlots::fill_scan_line()
{
    scan_line.fill(0xFF);
    for (PcxSource& source : pcx_sources)
        if (source.file != nullptr) read_pcx_line(source);
    std::memset(scan_line.data() + codable_bytes, 0xFF, scan_line_bytes - codable_bytes);
}

void ImageSlots::convert_pcx(const char* path, std::FILE* opened)
{
    const int16_t slot = open_pcx(path, opened);
    if (slot == 0) return;
    // A line like the one before it (the paper between lines of print, most often) is
    // coded by copying that one's bytes.
    ScanLine coded_last;
    bool have_last = false;
    while (pcx_sources[slot - 1].file != nullptr) {
        fill_scan_line();
        if (have_last && scan_line == coded_last && coder_.repeat_scan_line()) continue;
        coder_.encode_scan_line(scan_line);
        coded_last = scan_line;
        have_last = true;
    }
}

}  // namespace telk
