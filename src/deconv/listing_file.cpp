/*
 * Runs a listing writer through write_file_atomic and turns a nonzero status into one message
 * naming the path and, when the writer reported the failure, the errno it saw.
 */
#include "deconv/listing_file.h"

#include "platform/base/files.h"

#include <cerrno>
#include <cstring>

int write_listing(const std::string& path, const std::function<bool(FILE*)>& writer,
                  std::string& error)
{
    int write_errno = 0;
    const int status = write_file_atomic(path, [&](FILE* f) {
        if (writer(f))
            return true;
        write_errno = errno;
        return false;
    });
    if (status != 0) {
        error = "The file " + path + " could not be written";
        // Only the writer's own failure sets write_errno, so a failure outside the writer leaves
        // the message without a reason.
        if (write_errno != 0)
            error += std::string(" (") + std::strerror(write_errno) + ")";
        error += ".";
    }
    return status;
}
