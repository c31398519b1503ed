// A real obs-websocket client for the obs layer, run from the build tree beside its node_modules:
//   node ws-client.mjs PORT REQUEST [DATA]          one request; prints its response data as JSON (null if none)
//   node ws-client.mjs PORT --vendor TYPE [DATA]    a request to the vendor "quickmuster"; prints the vendor's data
//   node ws-client.mjs PORT --events SECONDS [N]    prints the vendor's events, one JSON line each, for SECONDS or
//                                                  until N have come; "listening" goes to stderr once subscribed
//   node ws-client.mjs PORT --session               the vendor's events and requests on one connection: each line
//                                                  "TYPE [DATA]" on stdin is a vendor request, answered by a line
//                                                  {"requestType", "responseData"} among the events' lines, in the
//                                                  order they come; ends when stdin ends and every answer is in
// DATA is a JSON object. Exits 1 with a message on stderr when no server answers within a few seconds, when the
// request fails or gets no answer, or when the connection closes while listening; 2 on wrong arguments.
import OBSWebSocket, { EventSubscription } from 'obs-websocket-js/json';
import { createInterface } from 'node:readline';

const vendorName = 'quickmuster';
const connectSeconds = 20;
const answerSeconds = 40;

function usage(message) {
	console.error(`ws-client: ${message}`);
	console.error('usage: ws-client.mjs PORT REQUEST [DATA] | PORT --vendor TYPE [DATA] | PORT --events SECONDS [N] | ' +
		'PORT --session');
	process.exit(2);
}

function fail(message) {
	console.error(`ws-client: ${message}`);
	process.exit(1);
}

function parseData(text) {
	if (text === undefined)
		return undefined;
	let data;
	try {
		data = JSON.parse(text);
	} catch (error) {
		usage(`DATA is not JSON: ${error.message}`);
	}
	if (data === null || typeof data !== 'object' || Array.isArray(data))
		usage('DATA must be a JSON object');
	return data;
}

function positive(text, what) {
	const value = Number(text);
	if (!Number.isFinite(value) || value <= 0)
		usage(`${what} must be a positive number`);
	return value;
}

function sleep(ms) {
	return new Promise(resolve => setTimeout(resolve, ms));
}

function within(seconds, promise, what) {
	let timer;
	const deadline = new Promise((_, reject) => {
		timer = setTimeout(() => reject(new Error(`${what} within ${seconds} s`)), seconds * 1000);
	});
	return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// OBS may still be starting its server: a refused connection is tried again until the deadline.
async function connect(url, eventSubscriptions) {
	const deadline = Date.now() + connectSeconds * 1000;
	let reason = 'no attempt';
	while (Date.now() < deadline) {
		const obs = new OBSWebSocket();
		try {
			await within((deadline - Date.now()) / 1000, obs.connect(url, undefined, { eventSubscriptions }),
				'no identification');
			return obs;
		} catch (error) {
			reason = error.message;
			obs.disconnect().catch(() => {});
		}
		await sleep(200);
	}
	fail(`no obs-websocket server answered at ${url} within ${connectSeconds} s (${reason})`);
}

async function call(obs, requestType, requestData) {
	try {
		return await within(answerSeconds, obs.call(requestType, requestData), `no answer to ${requestType}`);
	} catch (error) {
		fail(error.code === undefined ? error.message
			: `${requestType} failed with status ${error.code}: ${error.message}`);
	}
}

async function callVendor(obs, requestType, requestData) {
	// obs-websocket 5.1 refuses an empty requestData object: without data the field is left out.
	const request = { vendorName, requestType };
	if (requestData !== undefined)
		request.requestData = requestData;
	return (await call(obs, 'CallVendorRequest', request)).responseData ?? null;
}

// Prints the vendor's events as they come, telling seen of each; "listening" goes to stderr.
function printEvents(obs, seen = () => {}) {
	obs.on('ConnectionClosed', error => fail(`the connection closed while listening: ${error.message}`));
	obs.on('VendorEvent', event => {
		if (event.vendorName !== vendorName)
			return;
		console.log(JSON.stringify({ eventType: event.eventType, eventData: event.eventData }));
		seen();
	});
	console.error('listening');
}

// A line of stdin is a request only once the one before it is answered, so that the answers keep the requests' order.
async function session(obs) {
	printEvents(obs);
	const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
	for await (const line of lines) {
		const [, requestType, dataText] = /^(\S+)\s*(.*)$/.exec(line) ?? [];
		if (requestType === undefined)
			continue;
		const responseData = await callVendor(obs, requestType, dataText === '' ? undefined : parseData(dataText));
		console.log(JSON.stringify({ requestType, responseData }));
	}
	obs.removeAllListeners('ConnectionClosed');
	await obs.disconnect();
}

function listen(obs, seconds, count) {
	return new Promise(resolve => {
		let seen = 0;
		const timer = setTimeout(resolve, seconds * 1000);
		printEvents(obs, () => {
			if (++seen === count) {
				clearTimeout(timer);
				resolve();
			}
		});
	});
}

const [port, form, ...rest] = process.argv.slice(2);
if (!/^[0-9]+$/.test(port ?? ''))
	usage('PORT must be a port number');
if (form === undefined)
	usage('no request');
const url = `ws://127.0.0.1:${port}`;

if (form === '--events') {
	if (rest.length < 1 || rest.length > 2)
		usage('--events takes SECONDS and an optional count');
	const seconds = positive(rest[0], 'SECONDS');
	const count = rest[1] === undefined ? undefined : positive(rest[1], 'N');
	const obs = await connect(url, EventSubscription.Vendors);
	await listen(obs, seconds, count);
	obs.removeAllListeners('ConnectionClosed');
	await obs.disconnect();
} else if (form === '--session') {
	if (rest.length > 0)
		usage('--session takes nothing more');
	await session(await connect(url, EventSubscription.Vendors));
} else {
	const vendor = form === '--vendor';
	const [requestType, dataText, ...extra] = vendor ? rest : [form, ...rest];
	if (requestType === undefined || requestType.startsWith('--') || extra.length > 0)
		usage(vendor ? '--vendor takes TYPE and optional DATA' : 'a request takes REQUEST and optional DATA');
	const requestData = parseData(dataText);
	const obs = await connect(url, EventSubscription.None);
	if (vendor) {
		console.log(JSON.stringify(await callVendor(obs, requestType, requestData)));
	} else {
		console.log(JSON.stringify((await call(obs, requestType, requestData)) ?? null));
	}
	await obs.disconnect();
}
