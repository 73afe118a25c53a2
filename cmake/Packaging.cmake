# The Debian package: `cpack -G DEB` in a build folder gives
# kavro-radio_<version>_<arch>.deb with everything `cmake --install` puts down.

set(KAVRO_PACKAGE_MAINTAINER "${KAVRO_AUTHOR} <maintainers@kavro-radio.example>"
  CACHE STRING "Maintainer field of the Debian package (Name <address>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavro-radio)
set(CPACK_PACKAGE_VENDOR "${KAVRO_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${KAVRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-click internet-radio player")
set(CPACK_PACKAGE_DESCRIPTION
  "Kavro Radio is a small internet-radio player: a slim always-on-top strip
with play, stop and station buttons and a volume slider, a station picker
that completes what you type, and an icon in the notification area.
The station list is fetched over HTTP when the player starts.

The package also holds kavro-stations, which encodes, decodes and lists
station lists for whoever maintains one.")
# Debian packages ship stripped binaries; the debug information stays in the
# build folder.
set(CPACK_STRIP_FILES ON)
# Nothing of ours is a shared library: the $ORIGIN search path that
# qt_standard_project_setup() gives installed programs would only be a custom
# RPATH in /usr/bin, which Debian's policy asks packages not to carry.
set_target_properties(kavro-radio kavro-stations PROPERTIES INSTALL_RPATH "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KAVRO_HOME_PAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The linked libraries come from dpkg-shlibdeps. What the program loads by
# name at run time it cannot see: playbin finds its sources, demuxers and
# decoders among the GStreamer plugins (HTTP and ICY in good, MP3 in
# good/ugly, AAC and HLS in bad and libav), and the Korean texts need a CJK
# font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base (>= 1.22), gstreamer1.0-plugins-good (>= 1.22), gstreamer1.0-plugins-ugly (>= 1.22), gstreamer1.0-plugins-bad (>= 1.22), gstreamer1.0-libav (>= 1.22), fonts-nanum")
# Without pulsesink, autoaudiosink falls back to ALSA, which reaches the
# desktop's sound server (PulseAudio or PipeWire) only through its ALSA plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pulseaudio")

set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

include(CPack)
