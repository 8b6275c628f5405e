# Links every entry of the program folder FROM into TO, but the game's executable and what the
# game writes as it runs (logs, the score table).
file(GLOB entries RELATIVE ${FROM} ${FROM}/*)
foreach(e ${entries})
  if(e MATCHES "^(Skyrampart|Logs|Records\\.dat|.*\\.log)$" OR EXISTS ${TO}/${e})
    continue()
  endif()
  file(CREATE_LINK ${FROM}/${e} ${TO}/${e} SYMBOLIC)
endforeach()
