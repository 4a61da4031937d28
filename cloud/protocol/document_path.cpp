/*
 * Validates slash-separated paths and splits them into segments. Each path keeps both the segment
 * list and the joined text, so callers can test depth, parity and prefixes. problem walks the text
 * through segmentProblem and returns the first reason it finds. parse runs problem before
 * splitting, so its loop never meets a bad segment. child re-parses the joined text, so its result
 * passes the same checks, and the private constructor is reached only through these two.
 */
#include "document_path.h"

#include "error_codes.h"
#include "limits.h"
#include "utf8.h"

namespace tallowick::cloud {

std::optional<std::string> DocumentPath::segmentProblem(std::string_view segment) {
    if (segment.empty()) {
        return "an empty segment";
    }
    if (segment.size() > limits::maxSegmentBytes) {
        return "a segment longer than 1500 bytes";
    }
    if (!isValidUtf8(segment)) {
        return "a segment that is not valid UTF-8";
    }
    if (segment.find('/') != std::string_view::npos) {
        return "a segment holding \"/\"";
    }
    if (hasControlCharacter(segment)) {
        return "a control character";
    }
    if (segment == "." || segment == "..") {
        return "a segment \".\" or \"..\"";
    }
    return std::nullopt;
}

std::optional<std::string> DocumentPath::problem(std::string_view text) {
    if (text.empty()) {
        return "the path is empty";
    }
    // count rises only after a segment passes, so with a limit of 10 the eleventh valid segment
    // fails. "users//u1", a leading slash and a trailing slash each give an empty segment and fail
    // earlier.
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        // With no slash left, the segment runs to the end of the text and is checked before the
        // loop breaks.
        const std::string_view segment =
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (auto p = segmentProblem(segment)) {
            return "the path has " + *p;
        }
        if (++count > limits::maxPathSegments) {
            return "the path is deeper than 10 segments";
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return std::nullopt;
}

DocumentPath DocumentPath::parse(std::string_view text) {
    if (auto p = problem(text)) {
        throw CloudError(codes::invalidArgument, "invalid path: " + *p);
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            segments.emplace_back(text.substr(start));
            break;
        }
        segments.emplace_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return DocumentPath(std::move(segments));
}

// Joins the segments with single slashes, so text_ equals the parsed input; operator== compares
// only this text.
DocumentPath::DocumentPath(std::vector<std::string> segments) : segments_(std::move(segments)) {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (i > 0) {
            text_ += '/';
        }
        text_ += segments_[i];
    }
}

std::string DocumentPath::parentText() const {
    // Cuts at the last slash: "users/u1/expenses" gives "users/u1", and "users" has no slash and
    // gives an empty text.
    const auto slash = text_.rfind('/');
    return slash == std::string::npos ? std::string() : text_.substr(0, slash);
}

DocumentPath DocumentPath::child(std::string_view id) const {
    // The id is checked alone first, so a slash inside it is reported as an id problem instead of
    // adding segments; parse then enforces the depth limit.
    if (auto p = segmentProblem(id)) {
        throw CloudError(codes::invalidArgument, "invalid id: " + *p);
    }
    return parse(text_ + "/" + std::string(id));
}

bool DocumentPath::isWithin(const DocumentPath& other) const {
    // Compares segment by segment, so "users/u10" is not within "users/u1": the second segments
    // differ even though one text starts with the other.
    if (other.segments_.size() > segments_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < other.segments_.size(); ++i) {
        if (segments_[i] != other.segments_[i]) {
            return false;
        }
    }
    return true;
}

} // namespace tallowick::cloud
