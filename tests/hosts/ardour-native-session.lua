-- Run by ardour-native-session.sh in Ardour's headless Lua session tool:
--   ardour7-lua ardour-native-session.lua <session folder> <render list> <plug-in URI>
-- Records the dummy backend's pink noise onto a stereo track with the native LV2 on it, sets its
-- controls, and bounces the track through it (freshly activated, so that it starts as a fresh
-- instance does) and with it deactivated, into 32-bit float files. Prints one line per check; the
-- first failure raises an error, which makes the tool exit non-zero.

local session_dir, render_list, uri = arg[1], arg[2], arg[3]
local rate = 48000
local record_seconds = 0.5
local tail_seconds = 2.0

-- Control values in their own units, none of them the default, by the name Ardour shows and by the
-- parameter's ID, which velmor-render takes.
local settings = { { "Decay", "decay", 3.5 }, { "Mix", "mix", 60 }, { "Character", "model", 2 }, { "Pre-delay", "predelay", 40 } }

local function check (ok, what)
	if not ok then
		error ("FAIL: " .. what, 0)
	end
	print ("ok: " .. what)
end

local function now () return ARDOUR.LuaAPI.monotonic_time () / 1e6 end

local function wait_until (condition, seconds, what)
	local deadline = now () + seconds
	while not condition () do
		if now () > deadline then
			error ("FAIL: timed out waiting for " .. what, 0)
		end
		sleep (0.01)
	end
end

local renders = {}
local function bounce (track, name, last_sample)
	local region = track:bounce_range (0, last_sample, ARDOUR.InterThreadInfo (), track:main_outs (), false, name)
	check (not region:isnil () and region:length ():samples () == last_sample,
		string.format ("%s bounce rendered (%.1f s)", name, last_sample / rate))
	local left, right = region:source (0):to_filesource ():path (), region:source (1):to_filesource ():path ()
	renders[#renders + 1] = table.concat ({ name, left, right }, "\t")
end

local function session_work ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	check (backend and not backend:isnil (), "dummy audio backend selected")
	check (backend:set_device_name ("Pink Noise") == 0 and backend:set_driver ("10x Speed") == 0,
		"dummy inputs generate pink noise, 10x speed")
	check (create_session (session_dir, "velmor-pedal", rate) ~= nil, "new session at " .. session_dir)
	Session:cfg ().native_file_data_format = ARDOUR.SampleFormat.Float
	Session:cfg ().native_file_header_format = ARDOUR.HeaderFormat.WAVE

	local track = Session:new_audio_track (2, 2, nil, 1, "Pedal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	check (not track:isnil (), "stereo audio track added")
	local input = track:input ()
	input:disconnect_all (nil)
	check (input:connect (input:nth (0), "system:capture_1", nil) == 0 and input:connect (input:nth (1), "system:capture_2", nil) == 0,
		"track inputs connected to the dummy generators")

	local proc = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	check (not proc:isnil (), "the native LV2 instantiated: " .. uri)
	check (track:add_processor_by_index (proc, 0, nil, true) == 0, "the native LV2 inserted on the track")
	local plugin = proc:to_insert ():plugin (0)
	-- The number Ardour gives a control input among its controls, by the port's name.
	local function control_number (name)
		for n = 0, plugin:parameter_count () - 1 do
			local port, ok = plugin:nth_parameter (n, true)
			if ok and plugin:parameter_is_input (port) and plugin:parameter_label (port) == name then
				return n
			end
		end
		error ("FAIL: no control named " .. name, 0)
	end
	for _, s in ipairs (settings) do
		check (ARDOUR.LuaAPI.set_processor_param (proc, control_number (s[1]), s[3]), string.format ("%s set to %g", s[1], s[3]))
	end

	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	wait_until (function () return track:rec_enable_control ():get_value () > 0 end, 30, "the track to arm")
	Session:maybe_enable_record (false)
	wait_until (function () return Session:record_status () ~= ARDOUR.Session.RecordState.Disabled end, 30, "the session to arm")
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return Session:actively_recording () end, 30, "the recording to start")
	wait_until (function () return Session:transport_sample () >= record_seconds * rate end, 30, "the recording to run")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return not Session:transport_rolling () end, 30, "the transport to stop")
	local function region_count ()
		local n = 0
		for _ in track:playlist ():region_list ():iter () do
			n = n + 1
		end
		return n
	end
	wait_until (function () return region_count () > 0 end, 30, "the recorded region")
	Session:disable_record (false, false)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	input:disconnect_all (nil)
	Session:goto_start (false)

	-- With the engine stopped, nothing runs the plug-in between its activation and the bounce.
	local last_sample = math.floor ((record_seconds + tail_seconds) * rate)
	check (AudioEngine:stop (false) == 0, "audio engine stopped")
	proc:deactivate ()
	bounce (track, "dry", last_sample)
	proc:activate ()
	bounce (track, "wet", last_sample)
end

session_work ()
collectgarbage ()
close_session ()

local list = io.open (render_list, "w")
list:write (table.concat ({ "rate", rate }, "\t") .. "\n")
for _, s in ipairs (settings) do
	list:write (table.concat ({ "set", s[2], s[3] }, "\t") .. "\n")
end
list:write (table.concat (renders, "\n") .. "\n")
list:close ()
