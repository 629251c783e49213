// Encodes 100 000 rows x 20 columns of mixed types into a dataset-list string and decodes it
// back, beside zlib alone deflating and inflating the same raw stream at the same level.
// Prints rows/s, MB/s, the ratios to the zlib baseline and the peak memory of encoding.
//
// Goals: encode <= 1.5 x deflate alone, decode <= 1.5 x inflate alone, peak extra memory of
// encoding <= 3 x the output size.

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "dataset/dataset_list.h"
#include "dataset/stream_reader.h"
#include "dataset/stream_writer.h"

using namespace quorvi::dataset;

// Heap use, counted through operator new (zlib's allocations of the codecs go there too).
namespace {
std::atomic<std::size_t> heap_now{0};
std::atomic<std::size_t> heap_peak{0};

void note_alloc(std::size_t n) {
    const std::size_t now = heap_now += n;
    std::size_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

// Not inlined, so that the compiler does not pair these with its own new and delete.
[[gnu::noinline]] void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    note_alloc(malloc_usable_size(p));
    return p;
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p != nullptr) note_alloc(malloc_usable_size(p));
    return p;
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
    return operator new(n);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    heap_now -= malloc_usable_size(p);
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    operator delete(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

constexpr std::size_t row_count = 100'000;

// CPU time of the process (page faults included): other load on a shared machine does not
// skew the comparison the way wall time would, and the threads that deflate long streams in
// pieces count with the one that writes them.
double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

Column column(const char* name, DataType t, int size = 0, int precision = 0, int scale = 0) {
    Column c;
    c.name = name;
    c.type = t;
    c.size = c.source_size = size;
    c.precision = c.source_precision = precision;
    c.scale = c.source_scale = scale;
    c.attributes.set(Attribute::AllowNull).set(Attribute::Base);
    c.attributes.set(Attribute::Searchable, t != DataType::Memo);
    c.attributes.set(Attribute::BlobData, t == DataType::Memo);
    c.options.set(UpdateOption::AllowNull).set(UpdateOption::InUpdate).set(UpdateOption::InWhere);
    c.origin_column = name;
    return c;
}

const std::vector<Column> columns = {
    column("ID", DataType::Int32),
    column("ID_FILIAL", DataType::Int32),
    column("QUANTIDADE", DataType::Int32),
    column("COD_VENDA", DataType::Int64),
    column("CODBARRAS", DataType::Int64),
    column("VALOR", DataType::BCD, 0, 15, 2),
    column("DESCONTO", DataType::BCD, 0, 15, 2),
    column("ALIQUOTA", DataType::FmtBCD, 0, 16, 6),
    column("PESO", DataType::Double),
    column("FATOR", DataType::Double),
    column("CHAVE", DataType::AnsiString, 20),
    column("UNIDADE", DataType::AnsiString, 6),
    column("VENDEDOR", DataType::WideString, 40),
    column("STATUS", DataType::AnsiString, 1),
    column("DESCRICAO", DataType::AnsiString, 400),
    column("OBSERVACAO", DataType::Memo),
    column("DATA", DataType::Date),
    column("VENCIMENTO", DataType::Date),
    column("DTHR_ALTERACAO", DataType::DateTime),
    column("DTHR_VENDA", DataType::DateTime),
};

// One cell as the database layer would hand it over.
struct Input {
    bool null = false;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
    DateTime dt;
};

std::vector<Input> make_rows() {
    std::mt19937_64 rng(42);
    static const char* words[] = {"arroz", "feijão",   "açúcar",  "café",     "leite", "pão",
                                  "óleo",  "sal",      "farinha", "macarrão", "sabão", "queijo",
                                  "tipo",  "integral", "pacote",  "caixa",    "kg",    "un"};
    auto word = [&] { return std::string(words[rng() % std::size(words)]); };
    auto sentence = [&](std::size_t n) {
        std::string s = word();
        for (std::size_t k = 1; k < n; ++k) {
            s += ' ';
            s += word();
        }
        return s;
    };
    auto money = [&](int scale) {
        const std::int64_t cents = static_cast<std::int64_t>(rng() % 10'000'000);
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*lld", scale + 1, static_cast<long long>(cents));
        // Appended, not inserted: GCC 12 warns wrongly about inserts into a temporary's copy.
        const std::string_view d = digits;
        const std::size_t point = d.size() - static_cast<std::size_t>(scale);
        std::string t(d.substr(0, point));
        t += '.';
        t += d.substr(point);
        return t;
    };
    std::vector<Input> cells(row_count * columns.size());
    for (std::size_t r = 0; r < row_count; ++r) {
        Input* c = &cells[r * columns.size()];
        c[0].i = static_cast<std::int64_t>(r + 1);
        c[1].i = static_cast<std::int64_t>(rng() % 20);
        c[2].i = static_cast<std::int64_t>(rng() % 1000);
        c[3].i = 7'000'000'000 + static_cast<std::int64_t>(r);
        c[4].i = 7'891'000'000'000 + static_cast<std::int64_t>(rng() % 100'000);
        c[5].s = money(2);
        c[6].s = money(2);
        c[7].s = money(6);
        c[8].d = static_cast<double>(rng() % 100'000) / 1000.0;
        c[9].d = std::ldexp(static_cast<double>(rng() >> 11), -53);
        c[10].s = "PDV" + std::to_string(rng() % 100) + "-" + std::to_string(r);
        c[11].s = rng() % 2 ? "UN" : "KG";
        c[12].s = "Vendedor " + word();
        c[13].s = rng() % 3 ? "A" : "C";
        c[14].s = sentence(3 + rng() % 8);
        c[15].s = sentence(20 + rng() % 40);
        for (int k : {16, 17})
            c[k].dt.date =
                Date{2020 + static_cast<int>(rng() % 5), 1 + static_cast<unsigned>(rng() % 12),
                     1 + static_cast<unsigned>(rng() % 28)};
        for (int k : {18, 19}) {
            c[k].dt = {{2024, 1 + static_cast<unsigned>(rng() % 12),
                        1 + static_cast<unsigned>(rng() % 28)},
                       {static_cast<unsigned>(rng() % 24), static_cast<unsigned>(rng() % 60),
                        static_cast<unsigned>(rng() % 60), 0}};
        }
        for (std::size_t k = 1; k < columns.size(); ++k) c[k].null = rng() % 10 == 0;
    }
    return cells;
}

void push_rows(StreamWriter& w, const std::vector<Input>& cells) {
    const std::size_t n = columns.size();
    for (std::size_t r = 0; r < row_count; ++r) {
        const Input* c = &cells[r * n];
        w.row();
        for (std::size_t k = 0; k < n; ++k) {
            if (c[k].null) {
                w.null();
                continue;
            }
            switch (columns[k].type) {
                case DataType::Int32:
                case DataType::Int64:
                    w.int64(c[k].i);
                    break;
                case DataType::BCD:
                case DataType::FmtBCD:
                    w.decimal(c[k].s);
                    break;
                case DataType::Double:
                    w.float64(c[k].d);
                    break;
                case DataType::Date:
                    w.date(c[k].dt.date);
                    break;
                case DataType::DateTime:
                    w.date_time(c[k].dt);
                    break;
                default:
                    w.text(c[k].s);
                    break;
            }
        }
        w.end_row();
    }
}

template <class F>
double best_of(int runs, F&& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double t = cpu_seconds();
        f();
        best = std::min(best, cpu_seconds() - t);
    }
    return best;
}

struct Figures {
    double encode, deflate_alone, decode, inflate_alone, parse;
    std::size_t encode_peak, list_size, compressed_size;
};

// One round of every measurement. Outputs are allocated afresh in each run, on both sides,
// as in a real call.
Figures measure(int runs, const std::vector<Input>& cells, const std::string& raw) {
    Figures f{};
    std::string list;
    f.encode = best_of(runs, [&] {
        std::string out;
        const std::size_t before = heap_now.load();
        heap_peak = before;
        {
            DatasetListWriter lw(out, ListKind::DataSets, JsonLayout::Berlin);
            StreamWriter& w = lw.begin_dataset("Q", columns);
            push_rows(w, cells);
            lw.end_dataset();
            lw.finish();
        }
        f.encode_peak = heap_peak.load() - before;
        list = std::move(out);
    });
    f.list_size = list.size();

    // Baseline: zlib alone, same level, same raw stream, into a new buffer.
    const uLong bound = compressBound(static_cast<uLong>(raw.size()));
    std::unique_ptr<Bytef[]> compressed;
    uLongf compressed_size = 0;
    f.deflate_alone = best_of(runs, [&] {
        compressed.reset(new Bytef[bound]);
        compressed_size = bound;
        compress2(compressed.get(), &compressed_size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
    });
    f.compressed_size = compressed_size;
    bool same = false;
    f.inflate_alone = best_of(runs, [&] {
        std::unique_ptr<Bytef[]> out(new Bytef[raw.size()]);
        uLongf n = static_cast<uLongf>(raw.size());
        uncompress(out.get(), &n, compressed.get(), compressed_size);
        same = n == raw.size() && std::memcmp(out.get(), raw.data(), n) == 0;
    });
    if (!same) {
        std::fprintf(stderr, "baseline inflate mismatch\n");
        std::exit(1);
    }

    // Decode: the dataset string of the list back to a dataset. The JSON parse, which the
    // server's request layer does anyway, is timed apart.
    nlohmann::json json;
    f.parse = best_of(runs, [&] { json = nlohmann::json::parse(list); });
    const DatasetList entries = read_dataset_list(json);
    f.decode = best_of(runs, [&] {
        const Dataset ds = decode_dataset(entries.items.at(0).base64_text);
        if (ds.row_count() != row_count || ds.row(row_count - 1).original()[0].as_int64() !=
                                               static_cast<std::int64_t>(row_count)) {
            std::fprintf(stderr, "decoded rows differ\n");
            std::exit(1);
        }
    });
    return f;
}

void report(const char* regime, const Figures& f, double mb) {
    std::printf("%s\n", regime);
    auto line = [&](const char* what, double t) {
        std::printf("  %-36s %8.1f ms  %9.0f rows/s  %7.1f MB/s\n", what, t * 1e3, row_count / t,
                    mb / t);
    };
    line("encode (rows -> dataset list)", f.encode);
    line("baseline: zlib deflate alone", f.deflate_alone);
    line("decode (Base64+inflate+stream)", f.decode);
    line("baseline: zlib inflate alone", f.inflate_alone);
    std::printf("  %-36s %8.1f ms  (the request layer's parse, apart)\n", "JSON parse of the list",
                f.parse * 1e3);
    std::printf(
        "  encode / deflate alone = %.2f (goal <= 1.5); decode / inflate alone = %.2f "
        "(goal <= 1.5); with the JSON parse %.2f\n",
        f.encode / f.deflate_alone, f.decode / f.inflate_alone,
        (f.decode + f.parse) / f.inflate_alone);
    std::printf(
        "  encode peak heap %.1f MB = %.2f x the output of %.1f MB (goal <= 3, output "
        "included)\n",
        static_cast<double>(f.encode_peak) / 1e6,
        static_cast<double>(f.encode_peak) / static_cast<double>(f.list_size),
        static_cast<double>(f.list_size) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<Input> cells = make_rows();

    // The raw stream, for the baseline and for the sizes.
    std::string raw;
    {
        StreamWriter w(raw, StreamEncoding::Raw, columns, {"Q", {}, false});
        push_rows(w, cells);
        w.finish();
    }
    const double mb = static_cast<double>(raw.size()) / 1e6;
    std::printf(
        "dataset codec: %zu rows x %zu columns, 10%% nulls; raw stream %.1f MB; CPU time "
        "of the process, best of %d runs\n",
        row_count, columns.size(), mb, runs);

    // Buffers this large come from fresh pages on every call (glibc maps them anew), so the
    // first regime pays the page faults of everything a side touches.
    const Figures cold = measure(runs, cells, raw);
    report("fresh pages for every buffer (default allocator):", cold, mb);

    // A long-running process reuses its heap; this regime shows the work itself.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const Figures warm = measure(runs, cells, raw);
    report("reused heap (mallopt: no mmap, no trim):", warm, mb);
    std::printf("zlib output %.1f MB\n", static_cast<double>(cold.compressed_size) / 1e6);
    return 0;
}
