// System version, libraries by name, file version, memory, message pump and error texts.
#include "plat/win.h"
#include "page_flags.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace system_test {
using namespace plat;

TEST(OsVersionTest, SelectedByEnvironmentAndOverriddenByTests) {
    struct Case {
        const char* env;
        OsVersion want;
    } cases[] = {
        {"98", {VER_PLATFORM_WIN32_WINDOWS, 4, 10}}, {"me", {VER_PLATFORM_WIN32_WINDOWS, 4, 90}},
        {"ME", {VER_PLATFORM_WIN32_WINDOWS, 4, 90}}, {"nt4", {VER_PLATFORM_WIN32_NT, 4, 0}},
        {"2000", {VER_PLATFORM_WIN32_NT, 5, 0}},     {"xp", {VER_PLATFORM_WIN32_NT, 5, 1}},
        {"vista", {VER_PLATFORM_WIN32_NT, 6, 0}},    {"vista64", {VER_PLATFORM_WIN32_NT, 6, 0}},
        {"7", {VER_PLATFORM_WIN32_NT, 6, 1}},        {"", {VER_PLATFORM_WIN32_NT, 5, 1}},
        {"os/2", {VER_PLATFORM_WIN32_NT, 5, 1}},
    };
    for (const auto& c : cases) {
        setenv("VORN_OSVERSION", c.env, 1);
        OsVersion v = GetOsVersion();
        EXPECT_EQ(v.platformId, c.want.platformId) << c.env;
        EXPECT_EQ(v.major, c.want.major) << c.env;
        EXPECT_EQ(v.minor, c.want.minor) << c.env;
    }
    unsetenv("VORN_OSVERSION");
    EXPECT_EQ(GetOsVersion().minor, 1u);
    SetOsVersion({VER_PLATFORM_WIN32_WINDOWS, 4, 10});
    EXPECT_EQ(GetOsVersion().platformId, VER_PLATFORM_WIN32_WINDOWS);
    ResetOsVersion();
    EXPECT_EQ(GetOsVersion().platformId, VER_PLATFORM_WIN32_NT);
}

TEST(OsVersionTest, OnlyVista64RunsUnderWow64AndTheQueryCanBeRemoved) {
    void* kernel = LoadLibrary("KERNEL32");
    ASSERT_NE(kernel, nullptr);
    using IsWow64Fn = int (*)(Handle, int*);
    auto isWow64 = reinterpret_cast<IsWow64Fn>(GetProcAddress(kernel, "IsWow64Process"));
    ASSERT_NE(isWow64, nullptr);
    for (const char* os : {"vista64", "vista", "7", "xp"}) {
        setenv("VORN_OSVERSION", os, 1);
        int wow64 = -1;
        ASSERT_EQ(isWow64(GetCurrentProcess(), &wow64), 1) << os;
        EXPECT_EQ(wow64, std::string(os) == "vista64" ? 1 : 0) << os;
    }
    int wow64 = 0;
    EXPECT_EQ(isWow64(0x104, &wow64), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetOsVersion({VER_PLATFORM_WIN32_NT, 6, 0});  // a test's own version is a 32-bit system
    EXPECT_FALSE(IsWow64System());
    ResetOsVersion();
    unsetenv("VORN_OSVERSION");
    SetBuiltinLibraryAvailable("IsWow64Process", false);
    EXPECT_EQ(GetProcAddress(kernel, "IsWow64Process"), nullptr);
    SetBuiltinLibraryAvailable("IsWow64Process", true);
}

TEST(ModuleVersion, EachModuleReportsItsOwnText) {
    // This program carries "2, 0, 0, 2"; the platform library the project's version.
    static const int here = 0;
    EXPECT_EQ(ModuleFileVersion(&here), "2, 0, 0, 2");
    EXPECT_EQ(ModuleFileVersion(reinterpret_cast<const void*>(&GetOsVersion)), "1.0.0.1");
    // The C library carries none.
    EXPECT_EQ(ModuleFileVersion(reinterpret_cast<const void*>(&std::getenv)), "");
}

TEST(Libraries, LoadsByNameFromTheProgramFolder) {
    // The program folder ($VORN_PROGDIR, else this program's folder) holds libvornplat.so.
    for (const char* name : {"vornplat", "vornplat.dll", "VORNPLAT.DLL"}) {
        void* lib = LoadLibrary(name);
        if (std::string(name) == "VORNPLAT.DLL") {
            // Linux file names are case-sensitive: libVORNPLAT.so does not exist.
            EXPECT_EQ(lib, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
            continue;
        }
        ASSERT_NE(lib, nullptr) << name;
        EXPECT_NE(GetProcAddress(lib, "plat_SetupDiGetClassDevsA"), nullptr);
        EXPECT_EQ(GetProcAddress(lib, "NoSuchEntry"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
        EXPECT_TRUE(FreeLibrary(lib));
    }
    EXPECT_EQ(LoadLibrary("NoSuchLibrary"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Libraries, AnUnavailableLibraryIsNotFoundWhereverItLies) {
    SetLibraryAvailable("libvornplat.so", false);
    for (const char* name : {"vornplat", "vornplat.dll", "libvornplat.so"}) {
        EXPECT_EQ(LoadLibrary(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    SetLibraryAvailable("VornPlat.dll", true);
    void* lib = LoadLibrary("vornplat");
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(FreeLibrary(lib));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(VORN_TEST_ADDRESS_SANITIZER)
constexpr bool kBlocksKept = true;
#else
constexpr bool kBlocksKept = false;  // the sanitizer builds keep none
#endif

bool IsMapped(const void* p, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    return mincore(const_cast<void*>(p), bytes, in.data()) == 0;
}

// A block is committed page by page as it is written: a large one that nobody fills costs no
// memory (pages in core, as mincore reports them). A sparse block commits a base page for each
// write whatever the system's huge-page setting; a block filled whole at most a huge page.
TEST(Memory, PagesAreCommittedAsTheyAreWritten) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = 96u << 20;  // above the kept blocks' bytes
    for (const BlockFill fill : {BlockFill::Sparse, BlockFill::Whole}) {
        SCOPED_TRACE(fill == BlockFill::Sparse ? "sparse" : "whole");
        const MappedBlock block(bytes, fill);
        auto* p = block.As<std::uint8_t>();
        ASSERT_NE(p, nullptr);
        const auto resident = [&] {
            std::vector<unsigned char> in(bytes / page);
            EXPECT_EQ(mincore(p, bytes, in.data()), 0);
            std::size_t n = 0;
            for (unsigned char c : in) n += c & 1;
            return n;
        };
        EXPECT_EQ(resident(), 0u);
        p[0] = 1;
        p[bytes - 1] = 2;
        const std::size_t filled = resident();
        if (fill == BlockFill::Sparse) {
            EXPECT_EQ(filled, 2u);
        } else {
            EXPECT_GE(filled, 2u);
            EXPECT_LE(filled, 2 * (2u << 20) / page);
        }
        EXPECT_EQ(p[page], 0);
    }
}

// Each fill kind's block carries its marking (VmFlags of /proc/self/smaps): "hg" for a block
// filled whole, which starts on a 2 MiB boundary, "nh" for a sparse one, so that no system
// setting backs a sparse block with huge pages; VirtualAlloc's blocks are the same. All come
// zeroed and hold what is written; a block that is not kept leaves nothing mapped behind it.
TEST(Memory, EachFillKindIsMappedForItsPages) {
    if (!KernelOffersHugePages()) GTEST_SKIP() << "the kernel offers no transparent huge pages";
    const std::size_t huge = 2u << 20;
    struct Case {
        const char* name;
        BlockFill fill;
        BlockReuse reuse;
        bool throughVirtualAlloc;
        const char* flag;
        const char* absent;
    };
    const Case cases[] = {
        {"whole", BlockFill::Whole, BlockReuse::Kept, false, "hg", "nh"},
        {"whole, fresh", BlockFill::Whole, BlockReuse::Fresh, false, "hg", "nh"},
        {"sparse", BlockFill::Sparse, BlockReuse::Kept, false, "nh", "hg"},
        {"whole, VirtualAlloc", BlockFill::Whole, BlockReuse::Kept, true, "hg", "nh"},
        {"sparse, VirtualAlloc", BlockFill::Sparse, BlockReuse::Kept, true, "nh", "hg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t bytes : {std::size_t{300} << 10, (std::size_t{9} << 20) + 12345}) {
            MappedBlock block;
            std::uint8_t* p = nullptr;
            if (c.throughVirtualAlloc) {
                p = static_cast<std::uint8_t*>(VirtualAlloc(bytes, c.fill));
            } else {
                block = MappedBlock(bytes, c.fill, c.reuse);
                p = block.As<std::uint8_t>();
                EXPECT_EQ(block.Bytes(), bytes);
            }
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(HasMappingFlag(p, c.flag)) << bytes;
            EXPECT_TRUE(HasMappingFlag(p + bytes - 1, c.flag)) << bytes;
            EXPECT_FALSE(HasMappingFlag(p, c.absent)) << bytes;
            if (c.fill == BlockFill::Whole && bytes >= huge) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % huge, 0u) << bytes;
            }
            for (std::size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(p[i], 0) << i;
            std::memset(p, 0x5A, bytes);
            EXPECT_EQ(p[bytes - 1], 0x5A);
            if (c.throughVirtualAlloc) {
                EXPECT_TRUE(VirtualFree(p));
            } else {
                block.Reset();
                EXPECT_EQ(block.Data(), nullptr);
                const bool kept =
                    kBlocksKept && c.fill == BlockFill::Whole && c.reuse == BlockReuse::Kept;
                EXPECT_EQ(IsMapped(p, MappedBlockBytes(bytes)), kept) << bytes;
            }
        }
    }
    EXPECT_FALSE(MappedBlock(0, BlockFill::Whole));
    EXPECT_FALSE(MappedBlock(SIZE_MAX, BlockFill::Whole));
    EXPECT_EQ(MappedBlock(SIZE_MAX, BlockFill::Whole).Bytes(), 0u);
}

// A freed block filled whole is kept for the next one of its size, never handed to a sparse
// block nor to one asked for fresh: those come from fresh pages (a sparse one marked for base
// pages), and are unmapped when freed.
TEST(Memory, ASparseOrFreshBlockNeitherTakesNorLeavesAKeptBlock) {
    const std::size_t bytes = 6u << 20;
    struct Case {
        const char* name;
        BlockFill fill;
        BlockReuse reuse;
    };
    for (const Case& c : {Case{"sparse", BlockFill::Sparse, BlockReuse::Kept},
                          Case{"whole, fresh", BlockFill::Whole, BlockReuse::Fresh}}) {
        SCOPED_TRACE(c.name);
        void* kept = nullptr;
        {
            const MappedBlock whole(bytes, BlockFill::Whole);
            ASSERT_TRUE(whole);
            whole.As<std::uint8_t>()[0] = 1;
            kept = whole.Data();
        }
        MappedBlock other(bytes, c.fill, c.reuse);
        ASSERT_TRUE(other);
        if (kBlocksKept) {
            EXPECT_NE(other.Data(), kept);  // else its pages were unmapped and may be mapped again
        }
        EXPECT_EQ(other.As<std::uint8_t>()[0], 0);
        if (c.fill == BlockFill::Sparse && KernelOffersHugePages()) {
            EXPECT_TRUE(HasMappingFlag(other.Data(), "nh"));
        }
        void* freed = other.Data();
        other.Reset();
        EXPECT_FALSE(IsMapped(freed, bytes));
        // The kept block is still there for the next block filled whole of its size.
        const MappedBlock again(bytes, BlockFill::Whole);
        if (kBlocksKept) {
            EXPECT_EQ(again.Data(), kept);
        }
        EXPECT_EQ(again.As<std::uint8_t>()[0], 0);
    }
}

// Freed blocks filled whole are kept for the next blocks of their sizes, several at once (a
// view's pictures and lines made again), whichever way they were had (VirtualAlloc's blocks are
// the same), and come back zeroed; a block of another size takes none of them. The sanitizer
// builds keep none, so that a use after the free faults there.
TEST(Memory, FreedWholeBlocksAreKeptForTheirSizesAndComeBackZeroed) {
    const std::size_t sizes[3] = {3u << 20, (5u << 20) + 100, 1u << 20};
    void* freed[3] = {};
    {
        MappedBlock blocks[2] = {MappedBlock(sizes[0], BlockFill::Whole),
                                 MappedBlock(sizes[1], BlockFill::Whole)};
        freed[2] = VirtualAlloc(sizes[2], BlockFill::Whole);
        ASSERT_NE(freed[2], nullptr);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(blocks[i]);
            freed[i] = blocks[i].Data();
        }
        for (int i = 0; i < 3; ++i) std::memset(freed[i], 0xAB, sizes[i]);
        EXPECT_TRUE(VirtualFree(freed[2]));
    }
    {
        const MappedBlock other(7u << 20, BlockFill::Whole);
        ASSERT_TRUE(other);
        for (void* p : freed) EXPECT_NE(other.Data(), p);
    }
    for (int i : {1, 0, 2}) {
        void* p = i == 0 ? VirtualAlloc(sizes[i], BlockFill::Whole) : nullptr;
        MappedBlock block;
        if (p == nullptr) {
            block = MappedBlock(sizes[i], BlockFill::Whole);
            p = block.Data();
        }
        ASSERT_NE(p, nullptr);
        if (kBlocksKept) {
            EXPECT_EQ(p, freed[i]) << i;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        for (std::size_t at = 0; at < sizes[i]; at += 4093)
            ASSERT_EQ(bytes[at], 0) << i << " " << at;
        EXPECT_EQ(bytes[sizes[i] - 1], 0) << i;
        if (i == 0) {
            EXPECT_TRUE(VirtualFree(p));
        }
    }
}

// Threads that make and free blocks of a few sizes at once, each writing its own mark all over
// its block: every block comes zeroed and keeps its owner's marks until it is freed, so that no
// kept block is given to two owners or given while in use.
TEST(Memory, KeptBlocksServeManyThreadsEachBlockToOneOwner) {
    const std::size_t sizes[3] = {1u << 20, 2u << 20, (1u << 20) + 4096};
    constexpr int kThreads = 6;
    constexpr int kRounds = 60;
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const std::size_t bytes = sizes[(t + r) % 3];
                const MappedBlock block(bytes, BlockFill::Whole);
                auto* p = block.As<std::uint8_t>();
                if (p == nullptr) {
                    ++faults;
                    continue;
                }
                const auto mark = static_cast<std::uint8_t>(t + 1);
                for (std::size_t at = 0; at < bytes; at += 4096) {
                    if (p[at] != 0) ++faults;
                    p[at] = mark;
                }
                if (p[bytes - 1] != 0) ++faults;
                std::this_thread::yield();
                for (std::size_t at = 0; at < bytes; at += 4096)
                    if (p[at] != mark) ++faults;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(faults.load(), 0);
}

// An owned block moves with its bytes and is unmapped once, by its last owner.
TEST(Memory, AnOwnedBlockIsUnmappedOnceByItsLastOwner) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = 3 * page + 5;
    void* data = nullptr;
    {
        MappedBlock first(bytes, BlockFill::Sparse);
        data = first.Data();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(first.Bytes(), bytes);
        static_cast<std::uint8_t*>(data)[bytes - 1] = 7;
        MappedBlock second(std::move(first));
        EXPECT_EQ(first.Data(), nullptr);  // NOLINT(bugprone-use-after-move): moved from
        EXPECT_EQ(first.Bytes(), 0u);
        MappedBlock third;
        third = std::move(second);
        EXPECT_EQ(third.Data(), data);
        EXPECT_EQ(static_cast<std::uint8_t*>(third.Data())[bytes - 1], 7);
        EXPECT_TRUE(IsMapped(data, 4 * page));
    }
    EXPECT_FALSE(IsMapped(data, 4 * page));
    EXPECT_EQ(MappedBlock(0, BlockFill::Whole).Data(), nullptr);
}

TEST(Memory, CommittedPageAlignedZeroedAndFailsOnRequest) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto* p = static_cast<std::uint8_t*>(VirtualAlloc(5 * 1000, BlockFill::Whole));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % page, 0u);
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(p[i], 0);
    p[4999] = 1;
    EXPECT_TRUE(VirtualFree(p));
    EXPECT_FALSE(VirtualFree(p));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Memory of the same size given out again (a freed region may be reused) is zeroed too.
    auto* again = static_cast<std::uint8_t*>(VirtualAlloc(5 * 1000, BlockFill::Whole));
    ASSERT_NE(again, nullptr);
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(again[i], 0) << i;
    EXPECT_TRUE(VirtualFree(again));
    EXPECT_EQ(VirtualAlloc(0, BlockFill::Whole), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The limit fails every block at or above it, VirtualAlloc's and the owned ones alike.
    SetMappedBlockLimit(4096);
    EXPECT_EQ(VirtualAlloc(4096, BlockFill::Whole), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(MappedBlock(4096, BlockFill::Sparse));
    void* small = VirtualAlloc(100, BlockFill::Sparse);
    EXPECT_NE(small, nullptr);
    VirtualFree(small);
    EXPECT_TRUE(MappedBlock(100, BlockFill::Whole));
    SetMappedBlockLimit(0);
    void* big = VirtualAlloc(1 << 20, BlockFill::Whole);
    EXPECT_NE(big, nullptr);
    VirtualFree(big);
}

TEST(MessagePump, DoesNothingWithoutAHookAndOneCallWithIt) {
    PumpOneMessage();  // no hook: nothing happens, nothing fails
    int calls = 0;
    SetMessagePumpHook([&] { ++calls; });
    PumpOneMessage();
    EXPECT_EQ(calls, 1);
    SetMessagePumpHook(nullptr);
    PumpOneMessage();
    EXPECT_EQ(calls, 1);
}

// The receiving thread of a test stands in for the user-interface thread's event loop: it waits
// until the queue's descriptor is readable, then runs the calls.
class SentCallsTest : public ::testing::Test {
protected:
    void TearDown() override {
        AcceptSentCalls(true);
        RunSentCalls();
    }
    // Whether calls are signalled within `ms` milliseconds.
    static bool Signalled(int ms) {
        pollfd p{SentCallsEvent(), POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }
    // Waits for the signal, then runs what is queued.
    static void HandleOne() {
        ASSERT_TRUE(Signalled(10000));
        RunSentCalls();
    }
};

TEST_F(SentCallsTest, CallsFromOtherThreadsRunOnTheReceivingThreadAndTheirEffectsAreSeen) {
    const auto receiver = std::this_thread::get_id();
    constexpr int kSenders = 4;
    std::vector<int> values(kSenders, 0);
    // One whole element a thread (a vector<bool> packs several into one word).
    std::vector<char> ranOnReceiver(kSenders, 0);
    std::vector<char> sent(kSenders, 0);
    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.emplace_back([&, i] {
            sent[i] = SendCall([&, i] {
                values[i] = 10 + i;
                ranOnReceiver[i] = std::this_thread::get_id() == receiver;
            });
            EXPECT_EQ(values[i], 10 + i);  // what the call did is seen once SendCall returns
            ++finished;
        });
    }
    while (finished < kSenders) {
        if (Signalled(10)) RunSentCalls();
    }
    for (auto& t : senders) t.join();
    for (int i = 0; i < kSenders; ++i) {
        EXPECT_TRUE(sent[i]) << i;
        EXPECT_TRUE(ranOnReceiver[i]) << i;
    }
    RunSentCalls();
    EXPECT_FALSE(Signalled(0));  // a run clears the signal
}

TEST_F(SentCallsTest, AReceiverThatStopsAnswersWaitingAndLaterSendersUnrun) {
    bool ran = false;
    bool sent = true;
    std::thread sender([&] { sent = SendCall([&] { ran = true; }); });
    ASSERT_TRUE(Signalled(10000));
    AcceptSentCalls(false);  // the receiver's loop has gone: the waiting sender is answered
    sender.join();
    EXPECT_FALSE(sent);
    EXPECT_FALSE(SendCall([&] { ran = true; }));  // refused at once, not left waiting
    RunSentCalls();                               // nothing is left queued
    EXPECT_FALSE(ran);
}

TEST_F(SentCallsTest, PostedCallsWaitForTheReceiverAndRunInOrder) {
    RunSentCalls();
    std::vector<int> order;
    std::thread poster([&] {
        PostCall([&] { order.push_back(1); });
        PostCall([&] { order.push_back(2); });
    });
    poster.join();
    EXPECT_TRUE(order.empty());  // the poster did not wait for them
    EXPECT_TRUE(Signalled(0));
    RunSentCalls();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Dropped when the receiver's loop has gone: never run, and what they hold is released;
    // posted while it is gone, dropped at once.
    auto held = std::make_shared<int>(0);
    PostCall([&, held] { order.push_back(3); });
    AcceptSentCalls(false);
    EXPECT_EQ(held.use_count(), 1);
    PostCall([&, held] { order.push_back(4); });
    EXPECT_EQ(held.use_count(), 1);
    AcceptSentCalls(true);
    RunSentCalls();
    EXPECT_EQ(order.size(), 2u);
}

// A receiver that does not watch the descriptor is woken by the sender's own wake, which
// returns once the receiver has run the calls, or without that when the receiver is gone.
TEST_F(SentCallsTest, AWakeOfTheSendersOwnRunsTheCallOrLeavesItUnrun) {
    bool ran = false;
    std::thread receiver;
    EXPECT_TRUE(SendCall([&] { ran = true; },
                         [&] {
                             receiver = std::thread([] { RunSentCalls(); });
                             receiver.join();
                         }));
    EXPECT_TRUE(ran);
    ran = false;
    EXPECT_FALSE(SendCall([&] { ran = true; }, [] {}));  // no one took it
    RunSentCalls();                                      // and nothing is left queued
    EXPECT_FALSE(ran);
}

// A call that runs a modal loop of its own takes the call queued behind it: that call's sender
// still waits until its call has run.
TEST_F(SentCallsTest, ASenderWhoseCallAModalLoopTookWaitsForItsCall) {
    std::atomic<bool> secondFinished{false};
    bool secondSent = false;
    bool secondSeenFinished = false;
    std::thread second;
    std::thread first([&] {
        SendCall([&] {
            // Runs on the receiver: queue the second call behind this one, then run a modal
            // loop that takes it.
            second = std::thread([&] {
                secondSent = SendCall([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    secondFinished = true;
                });
                secondSeenFinished = secondFinished;
            });
            HandleOne();  // the modal loop
        });
    });
    HandleOne();  // runs the first call, and in it the second
    first.join();
    second.join();
    EXPECT_TRUE(secondSent);
    EXPECT_TRUE(secondSeenFinished);
}

TEST(ErrorTexts, KnownCodesHaveTheSystemTextAndOthersAGenericOne) {
    EXPECT_EQ(ErrorMessageText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
    EXPECT_EQ(ErrorMessageText(ERROR_ACCESS_DENIED), "Access is denied.");
    EXPECT_EQ(ErrorMessageText(ERROR_GEN_FAILURE),
              "A device attached to the system is not functioning.");
    EXPECT_EQ(ErrorMessageText(123456), "Unknown error (123456).");
}

// Each errno that a file, lock or device call can give is the Windows error of the same cause,
// with the system's text: never "A device attached to the system is not functioning." (31), the
// text of a failure nobody can tell, for a full disk, a name too long or a dead FUSE mount. The
// table holds every errno that the platform maps.
TEST(ErrorTexts, EveryErrnoOfAFileCallHasItsOwnErrorAndText) {
    const char* const kNotFound = "The system cannot find the file specified.";
    const char* const kUnreachable =
        "The network location cannot be reached. For information about network troubleshooting, "
        "see Windows Help.";
    const struct {
        int err;
        std::uint32_t code;
        const char* text;
    } table[] = {
        {ENOSPC, 112, "There is not enough space on the disk."},
        {EDQUOT, 1295,
         "The requested file operation failed because the storage quota was exceeded. To free up "
         "disk space, move files to a different location or delete unnecessary files. For more "
         "information, contact your system administrator."},
        {EROFS, 19, "The media is write protected."},
        {ENAMETOOLONG, 206, "The filename or extension is too long."},
        {ELOOP, 1921, "The name of the file cannot be resolved by the system."},
        {ENOENT, 2, kNotFound},
        {ENXIO, 2, kNotFound},
        {ENODEV, 2, kNotFound},
        {ENOTDIR, 3, "The system cannot find the path specified."},
        {EMFILE, 4, "The system cannot open the file."},
        {ENFILE, 4, "The system cannot open the file."},
        {EACCES, 5, "Access is denied."},
        {EPERM, 5, "Access is denied."},
        {EISDIR, 5, "Access is denied."},
        {EBADF, 6, "The handle is invalid."},
        {EBADFD, 1609, "Handle is in an invalid state."},
        {ENOMEM, 8, "Not enough storage is available to process this command."},
        {ENOBUFS, 8, "Not enough storage is available to process this command."},
        {EXDEV, 17, "The system cannot move the file to a different disk drive."},
        {EAGAIN, 32,
         "The process cannot access the file because it is being used by another process."},
        {ETXTBSY, 32,
         "The process cannot access the file because it is being used by another process."},
        {EINVAL, 87, "The parameter is incorrect."},
        {EPIPE, 109, "The pipe has been ended."},
        {ENOSYS, 120, "This function is not supported on this system."},
        {ERANGE, 122, "The data area passed to a system call is too small."},
        {ESPIPE, 132, "The file pointer cannot be set on the specified device or file."},
        {ENOTEMPTY, 145, "The directory is not empty."},
        {ENOLCK, 167, "Unable to lock a region of a file."},
        {EBUSY, 170, "The requested resource is in use."},
        {EEXIST, 183, "Cannot create a file when that file already exists."},
        {EFBIG, 223, "The file size exceeds the limit allowed and cannot be saved."},
        {EOVERFLOW, 534, "Arithmetic result exceeded 32 bits."},
        {EINTR, 995,
         "The I/O operation has been aborted because of either a thread exit or an application "
         "request."},
        {ECANCELED, 995,
         "The I/O operation has been aborted because of either a thread exit or an application "
         "request."},
        {EFAULT, 998, "Invalid access to memory location."},
        {ESTALE, 1006,
         "The volume for a file has been externally altered so that the opened file is no longer "
         "valid."},
        {EILSEQ, 1113,
         "No mapping for the Unicode character exists in the target multi-byte code "
         "page."},
        {EIO, 1117, "The request could not be performed because of an I/O device error."},
        {EDEADLK, 1131, "A potential deadlock condition has been detected."},
        {EMLINK, 1142,
         "An attempt was made to create more links on a file than the file system supports."},
        {EUCLEAN, 1392, "The file or directory is corrupted and unreadable."},
        {EBADMSG, 1392, "The file or directory is corrupted and unreadable."},
        {ETIMEDOUT, 1460, "This operation returned because the timeout period expired."},
        {ETIME, 121, "The semaphore timeout period has expired."},
        {ENOTSUP, 50, "The request is not supported."},
        {ENOTTY, 50, "The request is not supported."},
        {ENOMEDIUM, 1112, "There is no media in the drive."},
        {EMEDIUMTYPE, 1785, "The disk media is not recognized. It may not be formatted."},
        {EHWPOISON, 483, "The request failed due to a fatal device hardware error."},
        {ENOTCONN, 1167, "The device is not connected."},
        {ENETDOWN, 1222, "The network is not present or not started."},
        {ENETUNREACH, 1231, kUnreachable},
        {EHOSTUNREACH, 1232, kUnreachable},
        {EHOSTDOWN, 1256,
         "The remote system is not available. For information about network troubleshooting, "
         "see Windows Help."},
        {ECONNREFUSED, 1225, "The remote computer refused the network connection."},
        {ECONNABORTED, 1236, "The network connection was aborted by the local system."},
        {ECONNRESET, 10054, "An existing connection was forcibly closed by the remote host."},
        {ENETRESET, 10052,
         "The connection has been broken due to keep-alive activity detecting a failure while "
         "the operation was in progress."},
        {ESHUTDOWN, 10058,
         "A request to send or receive data was disallowed because the socket had already been "
         "shut down in that direction with a previous shutdown call."},
        {ENOLINK, 64, "The specified network name is no longer available."},
        {EREMOTE, 51,
         "Windows cannot find the network path. Verify that the network path is correct and the "
         "destination computer is not busy or turned off. If Windows still cannot find the "
         "network path, contact your network administrator."},
        {EPROTO, 58, "The specified server cannot perform the requested operation."},
        {EREMOTEIO, 59, "An unexpected network error occurred."},
        {ECOMM, 88, "A write fault occurred on the network."},
        {ENOKEY, 6002,
         "The specified file is encrypted and the user does not have the ability to decrypt it."},
        {EKEYEXPIRED, 6001, "The specified file could not be decrypted."},
        {EKEYREVOKED, 6001, "The specified file could not be decrypted."},
        {EKEYREJECTED, 6001, "The specified file could not be decrypted."},
        {ENODATA, 1168, "Element not found."},
        {E2BIG, 24, "The program issued a command but the command length is incorrect."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::strerror(row.err));
        EXPECT_EQ(ErrorFromErrno(row.err), row.code);
        EXPECT_EQ(ErrorMessageText(ErrorFromErrno(row.err)), row.text);
    }
    // The errnos that no file, lock or device call gives (sockets, processes, message queues,
    // program images) keep the failure nobody can tell.
    for (int err : {ESRCH, ECHILD, ENOEXEC, EDOM, ENOTSOCK, EADDRINUSE, ENOMSG, EIDRM}) {
        SCOPED_TRACE(std::strerror(err));
        EXPECT_EQ(ErrorFromErrno(err), ERROR_GEN_FAILURE);
    }
}

}  // namespace system_test
