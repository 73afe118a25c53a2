<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MediaPlayer</name>
    <message>
        <source>No sound output: no sound server (PulseAudio or PipeWire) and no sound card answered</source>
        <translation>소리를 낼 수 없습니다: 사운드 서버(PulseAudio 또는 PipeWire)도 사운드 카드도 응답하지 않았습니다</translation>
    </message>
    <message>
        <source>Nothing is playing to record</source>
        <translation>녹음할 방송이 재생되고 있지 않습니다</translation>
    </message>
    <message>
        <source>Recording stopped: the stream was lost</source>
        <translation>녹음이 멈췄습니다: 스트림이 끊겼습니다</translation>
    </message>
    <message>
        <source>The stream holds no sound</source>
        <translation>이 스트림에는 소리가 없습니다</translation>
    </message>
    <message>
        <source>Cannot open %1</source>
        <translation>%1을(를) 열 수 없습니다</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>%1을(를) 열 수 없습니다: %2</translation>
    </message>
    <message>
        <source>The station ended the stream</source>
        <translation>방송국이 스트림을 끝냈습니다</translation>
    </message>
    <message>
        <source>The stream at %1 ended before it played</source>
        <translation>%1의 스트림이 재생되기 전에 끝났습니다</translation>
    </message>
    <message>
        <source>The server closed the connection</source>
        <translation>서버가 연결을 끊었습니다</translation>
    </message>
    <message>
        <source>No sound from %1 within %2 s</source>
        <translation>%2초 안에 %1에서 소리가 오지 않았습니다</translation>
    </message>
    <message>
        <source>The stream stalled: nothing arrived for %1 s</source>
        <translation>스트림이 멈췄습니다: %1초 동안 아무것도 오지 않았습니다</translation>
    </message>
    <message>
        <source>Not a stream address: %1</source>
        <translation>스트림 주소가 아닙니다: %1</translation>
    </message>
</context>
<context>
    <name>PlaybackPipeline</name>
    <message>
        <source>GStreamer&apos;s %1 element is missing: install the package %2 and start the player again</source>
        <translation>GStreamer의 %1 요소가 없습니다: %2 패키지를 설치한 후 프로그램을 다시 시작하세요</translation>
    </message>
    <message>
        <source>The audio output could not be made</source>
        <translation>오디오 출력을 만들 수 없습니다</translation>
    </message>
</context>
<context>
    <name>StationList</name>
    <message>
        <source>List index out of bounds (%1)</source>
        <translation>목록 인덱스가 범위를 벗어났습니다 (%1)</translation>
    </message>
</context>
<context>
    <name>StationListLoading</name>
    <message>
        <source>The address gave a web page instead of a station list.</source>
        <translation>이 주소는 방송국 목록이 아닌 웹 페이지를 보내왔습니다.</translation>
    </message>
    <message>
        <source>The station list could not be fetched from the server.<byte value="xd"/>
<byte value="xd"/>
Please try again later.</source>
        <translation>방송국 목록을 서버에서 가져오기가 실패하였습니다.<byte value="xd"/>
<byte value="xd"/>
잠시 후 다시 시도해보세요.</translation>
    </message>
    <message>
        <source>Choose a station</source>
        <translation>듣고자 하는 방송을 선택하세요</translation>
    </message>
    <message>
        <source>The station list could not be read.</source>
        <translation>방송국 목록을 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>%1 holds no station. The stations shown stay.</source>
        <translation>%1에는 방송국이 하나도 없습니다. 보이던 방송국은 그대로 둡니다.</translation>
    </message>
</context>
<context>
    <name>StatusDisplay</name>
    <message>
        <source>stopped...</source>
        <translation>stopped...</translation>
    </message>
</context>
<context>
    <name>StreamAddress</name>
    <message>
        <source>Not a stream address: %1</source>
        <translation>스트림 주소가 아닙니다: %1</translation>
    </message>
    <message>
        <source>The address %1 names no server</source>
        <translation>주소 %1에 서버가 없습니다</translation>
    </message>
    <message>
        <source>The address %1 names a local file; a station list from the network may only name streams</source>
        <translation>주소 %1은(는) 이 컴퓨터의 파일입니다. 네트워크에서 가져온 방송국 목록에는 스트림 주소만 쓸 수 있습니다</translation>
    </message>
    <message>
        <source>The address %1 is not a stream the player opens: only http, https, mms, rtsp and rtmp addresses are</source>
        <translation>주소 %1은(는) 재생할 수 있는 스트림이 아닙니다: http, https, mms, rtsp, rtmp 주소만 재생할 수 있습니다</translation>
    </message>
</context>
<context>
    <name>StreamFailure</name>
    <message>
        <source>The server answered %1 (%2) for %3</source>
        <translation>서버가 %3에 대해 %1 (%2)(으)로 응답했습니다</translation>
    </message>
    <message>
        <source>Cannot play the format of %1: %2</source>
        <translation>%1의 형식을 재생할 수 없습니다: %2</translation>
    </message>
    <message>
        <source>Cannot play %1: no %2 is installed</source>
        <translation>%1을(를) 재생할 수 없습니다: %2이(가) 설치되어 있지 않습니다</translation>
    </message>
    <message>
        <source>Could not connect to %1</source>
        <translation>%1에 연결할 수 없습니다</translation>
    </message>
</context>
<context>
    <name>StreamRecorder</name>
    <message>
        <source>Recording stopped: cannot make the folder %1: %2</source>
        <translation>녹음이 멈췄습니다: 폴더 %1을(를) 만들 수 없습니다: %2</translation>
    </message>
    <message>
        <source>Recording stopped: cannot create the file %1: %2</source>
        <translation>녹음이 멈췄습니다: 파일 %1을(를) 만들 수 없습니다: %2</translation>
    </message>
    <message>
        <source>Recording stopped: cannot write to the file %1: %2</source>
        <translation>녹음이 멈췄습니다: 파일 %1에 쓸 수 없습니다: %2</translation>
    </message>
    <message>
        <source>Recording stopped: the disk could not keep up with the stream while writing %1</source>
        <translation>녹음이 멈췄습니다: %1을(를) 쓰는 동안 디스크가 스트림을 따라가지 못했습니다</translation>
    </message>
    <message>
        <source>Recording stopped: this station sends its stream in pieces (HLS), which cannot be recorded</source>
        <translation>녹음이 멈췄습니다: 이 방송국은 스트림을 조각(HLS)으로 보내므로 녹음할 수 없습니다</translation>
    </message>
</context>
<context>
    <name>StreamResolution</name>
    <message>
        <source>No stream found behind %1 within %2 s</source>
        <translation>%2초 안에 %1에서 스트림을 찾지 못했습니다</translation>
    </message>
    <message>
        <source>The playlists behind %1 lead to more than %2 others</source>
        <translation>%1의 재생 목록이 %2개가 넘는 다른 재생 목록으로 이어집니다</translation>
    </message>
    <message>
        <source>Nothing to play at %1</source>
        <translation>%1에 재생할 것이 없습니다</translation>
    </message>
    <message>
        <source>Playlists nest too deep at %1</source>
        <translation>%1에서 재생 목록이 너무 깊이 중첩되어 있습니다</translation>
    </message>
    <message>
        <source>The playlist %1 lists no stream</source>
        <translation>재생 목록 %1에 스트림이 없습니다</translation>
    </message>
    <message>
        <source>The playlist %1 lists only addresses already tried</source>
        <translation>재생 목록 %1에는 이미 시도한 주소만 있습니다</translation>
    </message>
</context>
<context>
    <name>kavro::AboutDialog</name>
    <message>
        <source>About Kavro Radio</source>
        <translation>Kavro Radio 정보</translation>
    </message>
    <message>
        <source>Kavro Radio %1</source>
        <translation>Kavro Radio %1</translation>
    </message>
    <message>
        <source>Licence: %1</source>
        <translation>라이선스: %1</translation>
    </message>
    <message>
        <source>Left, Right</source>
        <translation>왼쪽, 오른쪽 화살표</translation>
    </message>
    <message>
        <source>Volume down, up</source>
        <translation>음량 낮추기, 높이기</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>아래쪽 화살표</translation>
    </message>
    <message>
        <source>Minimize to the tray</source>
        <translation>최소화(트레이에 넣기)</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>프로그램 종료</translation>
    </message>
    <message>
        <source>Copy the title now playing</source>
        <translation>지금 나오는 곡 제목 복사</translation>
    </message>
    <message>
        <source>In the station picker: open the station</source>
        <translation>방송국 선택 창에서: 고른 방송 열기</translation>
    </message>
    <message>
        <source>In the station picker: close it</source>
        <translation>방송국 선택 창에서: 창 닫기</translation>
    </message>
    <message>
        <source>Read Me</source>
        <translation>도움말</translation>
    </message>
    <message>
        <source>A one-click internet-radio player by %1.</source>
        <translation>클릭 한 번으로 듣는 인터넷 라디오 플레이어. 만든 이: %1</translation>
    </message>
</context>
<context>
    <name>kavro::MainWindow</name>
    <message>
        <source>Play</source>
        <translation>재생</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>Choose a station</source>
        <translation>방송 선택</translation>
    </message>
    <message>
        <source>Drag here to move the window.</source>
        <translation>여기를 드래그해서 창을 이동시키십시오.</translation>
    </message>
    <message>
        <source>Copy Title</source>
        <translation>제목 복사</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>녹음 중</translation>
    </message>
    <message>
        <source>Recording: %1</source>
        <translation>녹음 중: %1</translation>
    </message>
    <message>
        <source>Minimize to the tray (Down)</source>
        <translation>최소화(트레이에 넣기, ↓ 키)</translation>
    </message>
    <message>
        <source>Quit (X)</source>
        <translation>프로그램 종료(X 키)</translation>
    </message>
    <message>
        <source>Volume: %1</source>
        <translation>음량: %1</translation>
    </message>
    <message>
        <source>Sleep timer: %1 min left</source>
        <translation>취침 예약: %1분 남음</translation>
    </message>
</context>
<context>
    <name>kavro::RecentSongsWindow</name>
    <message>
        <source>Recently Played</source>
        <translation>최근 들은 곡</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>시각</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>방송국</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>제목</translation>
    </message>
    <message>
        <source>Nothing played yet</source>
        <translation>아직 들은 곡이 없습니다</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>지우기</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>Clear All…</source>
        <translation>모두 지우기…</translation>
    </message>
    <message>
        <source>Clear all %1 songs from the history? This cannot be undone.</source>
        <translation>기록에서 곡 %1개를 모두 지울까요? 되돌릴 수 없습니다.</translation>
    </message>
    <message>
        <source>The song history could not be cleared on disk: %1</source>
        <translation>곡 기록을 디스크에서 지우지 못했습니다: %1</translation>
    </message>
</context>
<context>
    <name>kavro::RecordingControls</name>
    <message>
        <source>Record</source>
        <translation>녹음</translation>
    </message>
</context>
<context>
    <name>kavro::StationListDialog</name>
    <message>
        <source>Station List</source>
        <translation>방송국 목록</translation>
    </message>
    <message>
        <source>Address of a station list, or a file on this computer:</source>
        <translation>방송국 목록의 주소나 이 컴퓨터의 파일:</translation>
    </message>
    <message>
        <source>Choose file…</source>
        <translation>파일 선택…</translation>
    </message>
    <message>
        <source>Choose a station list</source>
        <translation>방송국 목록 선택</translation>
    </message>
    <message>
        <source>Station lists (*.txt *.cfg *.lst);;All files (*)</source>
        <translation>방송국 목록 (*.txt *.cfg *.lst);;모든 파일 (*)</translation>
    </message>
</context>
<context>
    <name>kavro::StationPicker</name>
    <message>
        <source>Choose a Station</source>
        <translation>방송국 선택</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>열기</translation>
    </message>
    <message>
        <source>Stations</source>
        <translation>방송국 선택</translation>
    </message>
    <message>
        <source>Pick one and press Open</source>
        <translation>듣고 싶은 방송을 고르고 열기를 누르세요</translation>
    </message>
</context>
<context>
    <name>kavro::TrayMenu</name>
    <message>
        <source>&amp;Show Radio</source>
        <translation>라디오 보이기(&amp;V)</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>재생</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>Reset Position</source>
        <translation>라디오 위치 초기화</translation>
    </message>
    <message>
        <source>Station List…</source>
        <translation>방송국 목록…</translation>
    </message>
    <message>
        <source>Recently Played</source>
        <translation>최근 들은 곡</translation>
    </message>
    <message>
        <source>Song Notifications</source>
        <translation>곡 알림</translation>
    </message>
    <message>
        <source>Play the last station at start</source>
        <translation>시작할 때 마지막 방송 재생</translation>
    </message>
    <message>
        <source>Read Me</source>
        <translation>도움말</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>종료(&amp;X)</translation>
    </message>
    <message>
        <source>Sleep Timer</source>
        <translation>취침 예약</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>끄기</translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation>%1분</translation>
    </message>
    <message>
        <source>Nothing played yet</source>
        <translation>아직 들은 곡이 없습니다</translation>
    </message>
    <message>
        <source>Show All…</source>
        <translation>모두 보기…</translation>
    </message>
</context>
</TS>
