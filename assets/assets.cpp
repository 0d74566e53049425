// The embedded artwork is added to this library by the generator rules of
// assets/*.cmake; this file only gives the library a source of its own.
namespace assets {}
