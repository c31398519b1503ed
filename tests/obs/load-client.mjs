// Remote load for the obs layer's exit tests, run from the build tree beside its node_modules:
//   node load-client.mjs PORT CLIENTS
// CLIENTS real obs-websocket clients each call the vendor "quickmuster"'s GetStatus, LaunchLoadout and QuitPrograms
// in turn, as fast as they are answered, until OBS closes their connections. "loaded" goes to stderr once every
// client has had an answer; at the end one JSON line on stdout counts the answers: ok, each error text, failed calls
// and calls without an answer within 10 s. Exits 1 when a client could not connect, 2 on wrong arguments.
import OBSWebSocket, { EventSubscription } from 'obs-websocket-js/json';

const vendorName = 'quickmuster';
const requests = ['GetStatus', 'LaunchLoadout', 'QuitPrograms'];
const connectSeconds = 10;
const answerSeconds = 10;

const [port, countText] = process.argv.slice(2);
const count = Number(countText);
if (!/^[0-9]+$/.test(port ?? '') || !Number.isInteger(count) || count < 1) {
	console.error('usage: load-client.mjs PORT CLIENTS');
	process.exit(2);
}
const url = `ws://127.0.0.1:${port}`;
const counts = { ok: 0, failed: 0, unanswered: 0, errors: {} };

function sleep(ms) {
	return new Promise(resolve => setTimeout(resolve, ms));
}

async function connect() {
	const deadline = Date.now() + connectSeconds * 1000;
	while (Date.now() < deadline) {
		const obs = new OBSWebSocket();
		try {
			await obs.connect(url, undefined, { eventSubscriptions: EventSubscription.None });
			return obs;
		} catch (error) {
			obs.disconnect().catch(() => {});
		}
		await sleep(100);
	}
	console.error(`load-client: no obs-websocket server answered at ${url} within ${connectSeconds} s`);
	process.exit(1);
}

// One answer, or what kept it from coming: 'closed' once the connection is gone, whose pending calls never settle.
async function call(obs, closed, requestType) {
	let timer;
	const deadline = new Promise(resolve => {
		timer = setTimeout(() => resolve('unanswered'), answerSeconds * 1000);
	});
	const answer = obs.call('CallVendorRequest', { vendorName, requestType }).then(
		response => response.responseData ?? {}, error => ({ failed: error.message }));
	return Promise.race([answer, closed.then(() => 'closed'), deadline]).finally(() => clearTimeout(timer));
}

let answered = 0;
async function run(obs, first) {
	const closed = new Promise(resolve => obs.once('ConnectionClosed', resolve));
	for (let turn = first;; turn++) {
		const answer = await call(obs, closed, requests[turn % requests.length]);
		if (answer === 'closed')
			break;
		if (answer === 'unanswered') {
			counts.unanswered++;
			break;
		}
		if (answer.failed !== undefined)
			counts.failed++;
		else if (answer.error !== undefined)
			counts.errors[answer.error] = (counts.errors[answer.error] ?? 0) + 1;
		else
			counts.ok++;
		if (turn === first && ++answered === count)
			console.error('loaded');
	}
	await obs.disconnect().catch(() => {});
}

const clients = await Promise.all(Array.from({ length: count }, connect));
await Promise.all(clients.map((obs, index) => run(obs, index)));
console.log(JSON.stringify(counts));
process.exit(0);
