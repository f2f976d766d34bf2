# cmake -D SOURCE_DIR=... -P chave_atualizacao.cmake
# The configure check of the update key against keys minisign made (with key
# ids of 16 and of 14 hexadecimal digits, whose files' Base64 is 152 and 148
# characters long), key files written by hand, and texts that are not keys.
include(${SOURCE_DIR}/cmake/chave_atualizacao.cmake)

set(good
  # minisign -G, an id of 16 digits
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODYwOTc1QjJEMDU5MDJFNgpSV1RtQWxuUXNuVUpobGpXcFdQaG9GSXBCZ0p1TFR2OWVPblRpQXh5ZjdPNm5aNnZ6eW5uTjRLaAo="
  # minisign -G, ids of 14 digits
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjE2MkRDQzcyNjlEMDYKUldRR25TYkgzR0t4QUs4SUx4RjBGc1h1MmxDVk1zVGNsN1ZZN2RhOFJFZ205THRXSDRIK2FHS0sK"
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzdFRDQ3NjlBQzZBMDYKUldRR2FxeHBSKzAzQUJWT1FGbnk2YVg1RUpteGFZS2lBenF4R0VTcjlENkxtUklpWUVNc0xPS20K"
  # an id of 6 digits
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTkwMkU2ClJXVG1BbG5Rc25VSmhsaldwV1Bob0ZJcEJnSnVMVHY5ZU9uVGlBeHlmN082blo2dnp5bm5ONEtoCg=="
  # a comment of one's own with a semicolon, lines ending in CR LF
  "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25lZCBieSB0aGUgcmVsZWFzZSB0ZWFtOyB2Mg0KUldUbUFsblFzblVKaGxqV3BXUGhvRklwQmdKdUxUdjllT25UaUF4eWY3TzZuWjZ2enlubk40S2gNCg==")

set(bad
  "not a key|it is not Base64"
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODYwOTc1QjJEMDU5MDJFNgpSV1RtQWxuUXNuVUpobGpXcFdQaG9GSXBCZ0p1TFR2OWVPblRpQXh5ZjdPNm5aNnZ6eW5uTjRLaAo|it is not Base64"
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODYwOTc1QjJEMDU5MDJFNgpSV1RtQWxuUXNuVUpobGpXcFdQaG9GSXBCZ0p1TFR2OWVPblRpQXh5ZjdPNm5aNnZ6eW5uTjRLaAo-|it is not Base64"
  "Y29tbWVudDogbWluaXNpZ24gcHVibGljIGtleSA4NjA5NzVCMkQwNTkwMkU2ClJXVG1BbG5Rc25VSmhsaldwV1Bob0ZJcEJnSnVMVHY5ZU9uVGlBeHlmN082blo2dnp5bm5ONEtoCg==|its file does not begin"
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODYwOTc1QjJEMDU5MDJFNgpSWFRtQWxuUXNuVUpobGpXcFdQaG9GSXBCZ0p1TFR2OWVPblRpQXh5ZjdPNm5aNnZ6eW5uTjRLaAo=|its second line"
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODYwOTc1QjJEMDU5MDJFNgpSV1RtQWxuUXNuVUpobGpXcFdQaG9GSXBCZ0p1TFR2OWVPblRpQXh5ZjdPNm5aNnZ6eW5uCg==|its second line")

set(failures "")
foreach(key IN LISTS good)
  morvik_update_pubkey_problem("${key}" problem)
  if(problem)
    string(APPEND failures "refused (${problem}): ${key}\n")
  endif()
endforeach()
foreach(entry IN LISTS bad)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 key)
  list(GET parts 1 expected)
  morvik_update_pubkey_problem("${key}" problem)
  string(FIND "${problem}" "${expected}" at)
  if(NOT at EQUAL 0)
    string(APPEND failures "expected \"${expected}\", got \"${problem}\": ${key}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
