// The exported face of the requests the plug-in itself makes: the library's
// own calls, with their result alone and a failed call's errno in errno.

#include "driver/DtvApi.h"

#include "driver/DtvCalls.h"

using namespace ite;

// Only the low 8 bits of index pick the node: with type 1, both 1 and 257 open /dev/usb-it930x1.
int DTV_DeviceOpen(int type, unsigned int index)
{
    return dtv::exported(dtv::deviceOpen(type, index));
}

unsigned long DTV_DeviceClose(int handle)
{
    return dtv::exported(dtv::deviceClose(handle));
}

// A result of 0 or more is a byte count, possibly below size; -1 means a bad handle or a failed
// read.
int DTV_GetData(int handle, int size, char* buffer)
{
    return dtv::exported(dtv::getData(handle, size, buffer));
}

// The bandwidth's unit follows from its size, so 6 and 6000 both ask for 6 MHz; the frequency is
// in kHz either way.
unsigned long DTV_AcquireChannel(int handle, unsigned int frequencyKHz, unsigned short bandwidth)
{
    return dtv::exported(dtv::acquireChannel(handle, frequencyKHz, bandwidth));
}

unsigned long DTV_IsLocked(int handle, int* locked)
{
    return dtv::exported(dtv::isLocked(handle, locked));
}

unsigned long DTV_StartCapture(int handle)
{
    return dtv::exported(dtv::startCapture(handle));
}

unsigned long DTV_StopCapture(int handle)
{
    return dtv::exported(dtv::stopCapture(handle));
}

// If either request fails, *statistic keeps what the caller had in it.
unsigned long DTV_GetStatistic(int handle, DtvStatistic* statistic)
{
    return dtv::exported(dtv::getStatistic(handle, statistic));
}

unsigned long DTV_GetDriverInformation(int handle, DtvDriverInformation* info)
{
    return dtv::exported(dtv::getDriverInformation(handle, info));
}

unsigned long DTV_SendRC(int handle, const unsigned char* data, unsigned int length)
{
    return dtv::exported(dtv::sendRc(handle, data, length));
}
