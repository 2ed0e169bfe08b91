/*
 * Reads the first line that is not a comment into the caller's buffer, cutting it to fit and
 * dropping trailing spaces. Once the arguments are accepted, the buffer is terminated on every
 * return, failures included.
 */
#include "plugins/scala/Scala.h"
#include "plugins/scala/ScalaReader.h"

using QndlTidelockScala::ScalaReader;

extern "C" int ScalaGetScaleDescription(FILE* file, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0)
        return 1;
    buffer[0] = '\0';
    ScalaReader in(file);
    if (!in.Start())
        return 1;
    in.SkipCommentLines();

    size_t length = 0;
    while (in.Peek() != '\n' && in.Peek() != '\r') {
        if (in.AtEnd()) {
            buffer[length] = '\0';
            return 1;
        }
        // One byte stays free for the NUL: a size of 8 keeps 7 characters. The rest of the line is
        // still read, so its end is found.
        if (length + 1 < size)
            buffer[length++] = static_cast<char>(in.Peek());
        in.Advance();
    }
    while (length > 0 && buffer[length - 1] == ' ')
        --length;
    buffer[length] = '\0';
    return 0;
}
