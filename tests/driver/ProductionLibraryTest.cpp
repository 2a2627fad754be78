// The libraries as a host loads them: every DTV function resolves by its
// plain name, and the production library makes real system calls, so a
// descriptor that no receiver driver serves gives 65.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const char* const kNames[] = {
    "DTV_DeviceOpen",
    "DTV_DeviceClose",
    "DTV_GetData",
    "DTV_AcquireChannel",
    "DTV_IsLocked",
    "DTV_StartCapture",
    "DTV_StopCapture",
    "DTV_GetStatistic",
    "DTV_GetDriverInformation",
    "DTV_SendRC",
    "DTV_ControlPowerSaving",
    "DTV_EnablePIDTable",
    "DTV_DisablePIDTable",
    "DTV_AddPID",
    "DTV_RemovePID",
    "DTV_ResetPIDTable",
    "DTV_GetChannelTPSInfo",
    "DTV_SetStatisticRange",
    "DTV_ReadEEPROM",
    "DTV_WriteEEPROM",
    "DTV_RegisterControl",
    "DTV_EndeavourRegisterControl",
    "DTV_GetDeviceID",
    "DTV_NULLPacket_Pilter",
    "DTV_GetBoardInputValue",
    "DTV_RX_Reset",
};

class Library {
public:
    explicit Library(const char* path)
        : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~Library()
    {
        if (handle_)
            ::dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    template <typename F> F symbol(const char* name) const { return reinterpret_cast<F>(::dlsym(handle_, name)); }

private:
    void* handle_;
};

TEST(ProductionLibrary, ExportsEveryDtvFunctionUnderItsPlainName)
{
    for (const char* path : { IT930X_PLUGIN_PATH, IT930X_SIM_PLUGIN_PATH }) {
        SCOPED_TRACE(path);
        const Library library(path);
        ASSERT_TRUE(library.loaded()) << ::dlerror();
        for (const char* name : kNames)
            EXPECT_NE(library.symbol<void*>(name), nullptr) << name;
    }
}

TEST(ProductionLibrary, AnswersAFailedIoctlCallOnADescriptorNoDriverServes)
{
    const Library library(IT930X_PLUGIN_PATH);
    ASSERT_TRUE(library.loaded()) << ::dlerror();
    const int fd = ::open("/dev/null", O_RDWR);
    ASSERT_GT(fd, 0);

    using Tune = unsigned long (*)(int, unsigned int, unsigned short);
    using Plain = unsigned long (*)(int);
    using Locked = unsigned long (*)(int, int*);
    EXPECT_EQ(library.symbol<Tune>("DTV_AcquireChannel")(fd, 177000, 6000), 65u);
    EXPECT_EQ(library.symbol<Plain>("DTV_StartCapture")(fd), 65u);
    EXPECT_EQ(library.symbol<Plain>("DTV_ResetPIDTable")(fd), 65u);
    int locked = 0;
    EXPECT_EQ(library.symbol<Locked>("DTV_IsLocked")(fd, &locked), 65u);
    ::close(fd);
}

// A stream that stalls must not hold the reader thread in its read for
// ever: the read hands back what is there, and gives up with 0 when nothing
// comes (the wait is the port's own, about a second of real time).
TEST(ProductionLibrary, AStreamReadReturnsWhatCameOrNothingInsteadOfWaitingForEver)
{
    const Library library(IT930X_PLUGIN_PATH);
    ASSERT_TRUE(library.loaded()) << ::dlerror();
    using GetData = int (*)(int, int, char*);
    const auto getData = library.symbol<GetData>("DTV_GetData");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    char packet[188] = { 0x47 };
    ASSERT_EQ(::write(ends[1], packet, sizeof packet), static_cast<ssize_t>(sizeof packet));
    char buffer[1024];
    EXPECT_EQ(getData(ends[0], sizeof buffer, buffer), 188);
    // The writer stays open, so a plain read would block.
    EXPECT_EQ(getData(ends[0], sizeof buffer, buffer), 0);
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
